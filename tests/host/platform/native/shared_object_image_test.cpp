#include "platform/native/shared_object_image.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <span>
#include <string>

#include "host/core/temp_tree.h"

namespace kovane::native {
namespace {

std::span<const std::byte> bytes_of(const std::string& text) {
  return std::as_bytes(std::span(text));
}

TEST(SharedObjectImage, RunsTheCodeOfAnObjectGivenAsBytes) {
  const std::string image = testing::read_file(KOVANE_TEST_IMAGE_MODULE);
  ASSERT_FALSE(image.empty());
  auto handle = open_shared_object_image(bytes_of(image), "kovane-test-image");
  ASSERT_TRUE(handle) << handle.error();
  using Answer = int (*)(int);
  auto answer = reinterpret_cast<Answer>(::dlsym(*handle, "kovane_image_fixture_answer"));
  ASSERT_NE(answer, nullptr);
  EXPECT_EQ(answer(20), 41);
  EXPECT_EQ(answer(20), 42);  // its own state lives on between calls
}

TEST(SharedObjectImage, RefusesWhatIsNotASharedObject) {
  // An object loaded first: the loader knows objects by their path, and a descriptor's number that
  // came free again would have named this one.
  const std::string image = testing::read_file(KOVANE_TEST_IMAGE_MODULE);
  ASSERT_TRUE(open_shared_object_image(bytes_of(image), "kovane-test-image"));
  struct Case {
    const char* what;
    std::string image;
  };
  for (const Case& bad : {Case{"empty", ""}, Case{"a script", "#!/bin/sh\necho this is not a library\n"},
                          Case{"a cut-off object", image.substr(0, 64)}}) {  // the ELF header alone
    auto handle = open_shared_object_image(bytes_of(bad.image), "kovane-test-bad");
    ASSERT_FALSE(handle) << bad.what;
    EXPECT_FALSE(handle.error().empty()) << bad.what;
  }
}

}  // namespace
}  // namespace kovane::native
