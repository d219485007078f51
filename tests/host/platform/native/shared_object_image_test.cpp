#include "platform/native/shared_object_image.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kovane::native {
namespace {

std::vector<std::byte> read_bytes(const char* path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<char> chars((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<std::byte> bytes(chars.size());
  std::memcpy(bytes.data(), chars.data(), chars.size());
  return bytes;
}

TEST(SharedObjectImage, RunsTheCodeOfAnObjectGivenAsBytes) {
  const auto image = read_bytes(KOVANE_TEST_IMAGE_MODULE);
  ASSERT_FALSE(image.empty());
  auto handle = open_shared_object_image(image, "kovane-test-image");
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
  ASSERT_TRUE(open_shared_object_image(read_bytes(KOVANE_TEST_IMAGE_MODULE), "kovane-test-image"));
  const std::string text = "#!/bin/sh\necho this is not a library\n";
  const std::vector<std::byte> script(reinterpret_cast<const std::byte*>(text.data()),
                                      reinterpret_cast<const std::byte*>(text.data()) + text.size());
  const std::vector<std::byte> truncated = [] {
    auto bytes = read_bytes(KOVANE_TEST_IMAGE_MODULE);
    bytes.resize(64);  // the ELF header alone
    return bytes;
  }();
  struct Case {
    const char* what;
    std::vector<std::byte> image;
  };
  for (const Case& bad : {Case{"empty", {}}, Case{"a script", script}, Case{"a cut-off object", truncated}}) {
    auto handle = open_shared_object_image(bad.image, "kovane-test-bad");
    ASSERT_FALSE(handle) << bad.what;
    EXPECT_FALSE(handle.error().empty()) << bad.what;
  }
}

}  // namespace
}  // namespace kovane::native
