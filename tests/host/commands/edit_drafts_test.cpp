/*
 * Checks that edit drafts are stored, read back, replaced and refused as they should be. A draft
 * belongs to a recording alone or to a recording together with a project and a clip, and each such
 * target has its own. Tests write with `save_edit_draft` and read back with `get_edit_draft`, so
 * both commands must agree on the target.
 */
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "commands/registry.h"
#include "database/annotations.h"
#include "host/core/test_core.h"

namespace kovane::commands {
namespace {

using nlohmann::json;

class EditDrafts : public ::testing::Test {
 protected:
  // A draft is refused for a recording that is not in the library, so both rows must exist before
  // a test saves anything.
  EditDrafts() {
    for (const char* id : {"r1", "r2"}) {
      t.sql(std::string("INSERT INTO recordings (id, file_path, title, created_at, updated_at, status) VALUES ('") +
            id + "', '/lib/" + id + ".mp4', 'T', 't', 't', 'completed')");
    }
  }
  CommandResult invoke(const std::string& name, json args) {
    Call call(name, std::move(args), t.core);
    return runtime::block_on(find_command(name)->handler(call));
  }
  // Having no draft is a successful read of null, so null here means "none kept" unless the
  // expectation has already failed.
  json draft_of(json target) {
    auto read = invoke("get_edit_draft", std::move(target));
    EXPECT_TRUE(read) << read.error().json_text;
    return read ? *read : json();
  }
  json error_of(const CommandResult& result) {
    EXPECT_FALSE(result.has_value());
    return result ? json() : json::parse(result.error().json_text);
  }

  testing::TestCore t;
};

TEST_F(EditDrafts, ARecordingAndEachOfItsTakesKeepTheirOwn) {
  const json own = {{"recording_id", "r1"}};
  const json take = {{"recording_id", "r1"}, {"project_id", "p1"}, {"clip_id", "c1"}};
  // Differs from `take` in its clip alone, so a draft found here would mean the clip is left out
  // of the lookup.
  const json other_take = {{"recording_id", "r1"}, {"project_id", "p1"}, {"clip_id", "c2"}};
  EXPECT_EQ(draft_of(own), nullptr);

  const json first = {{"duration", 60}, {"edit", {{"start", 1}}}};
  const json second = {{"duration", 60}, {"edit", {{"start", 2}}}};
  ASSERT_TRUE(invoke("save_edit_draft", {{"recording_id", "r1"}, {"draft", first}}));
  ASSERT_TRUE(
      invoke("save_edit_draft", {{"recording_id", "r1"}, {"project_id", "p1"}, {"clip_id", "c1"}, {"draft", second}}));
  EXPECT_EQ(draft_of(own), first);
  EXPECT_EQ(draft_of(take), second);
  EXPECT_EQ(draft_of(other_take), nullptr);

  // A later one replaces it; none drops it.
  ASSERT_TRUE(invoke("save_edit_draft", {{"recording_id", "r1"}, {"draft", second}}));
  EXPECT_EQ(draft_of(own), second);
  // Saving null removes the draft of this target only; the take of the same recording keeps its
  // own.
  ASSERT_TRUE(invoke("save_edit_draft", {{"recording_id", "r1"}, {"draft", nullptr}}));
  EXPECT_EQ(draft_of(own), nullptr);
  EXPECT_EQ(draft_of(take), second);

  // They go with their recording.
  t.sql("DELETE FROM recordings WHERE id = 'r1'");
  EXPECT_EQ(draft_of(take), nullptr);
}

// Each refused save is followed by a read of the earlier draft, so a save that cleared or
// overwrote it before checking its input would be caught.
TEST_F(EditDrafts, RefusalsKeepWhatWasKept) {
  const json kept = {{"duration", 5}, {"edit", json::object()}};
  ASSERT_TRUE(invoke("save_edit_draft", {{"recording_id", "r2"}, {"draft", kept}}));
  struct Case {
    const char* name;
    json args;
    const char* code;
  };
  // The string alone fills the limit of kMaxEditDraftBytes, and the object around it takes the
  // draft over.
  const Case cases[] = {
      {"not an object", {{"recording_id", "r2"}, {"draft", json::array()}}, "InvalidRequest"},
      {"too large",
       {{"recording_id", "r2"}, {"draft", {{"edit", std::string(database::kMaxEditDraftBytes, 'x')}}}},
       "InvalidRequest"},
      {"a recording not in the library", {{"recording_id", "r9"}, {"draft", kept}}, "NotFound"},
      {"an id that could name a path",
       {{"recording_id", "r2"}, {"project_id", "../x"}, {"clip_id", "c"}, {"draft", kept}},
       "InvalidRequest"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(error_of(invoke("save_edit_draft", c.args))["code"], c.code);
    EXPECT_EQ(draft_of({{"recording_id", "r2"}}), kept);
  }
}

}  // namespace
}  // namespace kovane::commands
