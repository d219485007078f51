// Edit documents that would ask the renderer for an output of unbounded length or work are
// refused before anything is composed, with the host's own sentences.

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "native/render/render_support.h"
#include "render/EditLimits.h"

namespace kovane::native::render {
namespace {

using nlohmann::json;

// Builds identical marks over the whole frame, since only their number matters to the limit.
json regions(int count) {
  json list = json::array();
  for (int i = 0; i < count; ++i) {
    list.push_back({{"kind", "blur"}, {"start", 0}, {"end", 1}, {"rect", {{"x", 0}, {"y", 0}, {"width", 1}, {"height", 1}}}});
  }
  return list;
}

TEST(EditLimits, SpeedsAndCountsBeyondTheHostsAreRefused) {
  struct Case {
    const char* name;
    json changes;
    const char* message;  // empty: accepted
  };
  // Both sides of a limit are tried where it counts: 0.25 and fifty marks pass, fifty-one do not.
  // Output length is source length divided by speed, so one second at 1e-9 would last a billion
  // seconds; a speed region can stretch time the same way and is checked separately.
  const Case cases[] = {
      {"the slowest speed", {{"speed", 0.25}}, ""},
      {"a near-zero speed", {{"speed", 1e-9}}, "Speed must be between 0.25\u00d7 and 4\u00d7."},
      {"a vanishing speed", {{"speed", 1e-300}}, "Speed must be between 0.25\u00d7 and 4\u00d7."},
      {"too fast", {{"speed", 4.5}}, "Speed must be between 0.25\u00d7 and 4\u00d7."},
      {"a near-zero region",
       {{"speed_regions", {{{"start", 0}, {"end", 1}, {"speed", 1e-9}}}}},
       "A speed region must be between 0.25\u00d7 and 4\u00d7."},
      {"fifty marks", {{"regions", regions(50)}}, ""},
      {"fifty-one marks", {{"regions", regions(51)}}, "A video can have up to 50 blurs, boxes and labels."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    json edits = testing::baseEdits();
    // The update replaces whole top-level keys of a fresh base document, so no case inherits
    // another's changes.
    edits.update(c.changes);
    const auto checked = checkEditLimits(testing::editsOf(edits));
    if (std::string(c.message).empty()) {
      EXPECT_TRUE(checked);
    } else {
      // Asserted, because the error can be read only when the check has refused the edits.
      ASSERT_FALSE(checked);
      EXPECT_EQ(checked.error().code, ErrorCode::invalidRequest);
      EXPECT_EQ(checked.error().message, c.message);
    }
  }
}

}  // namespace
}  // namespace kovane::native::render
