/*
 * Checks the stored text form of a project through parse_project_document and
 * serialize_project_document. A table gives the text to read and the exact text expected back, or
 * an empty one for input that must be refused. Accepted documents are also read a second time from
 * their own output, so that writing loses nothing the reader keeps.
 */
#include "projects/document.h"

#include <gtest/gtest.h>

namespace kovane::projects {
namespace {

TEST(ProjectDocument, ReadsWhatItNamesAndWritesItBackInItsOwnForm) {
  struct Case {
    const char* name;
    const char* text;
    const char* written;  // empty: unreadable
  };
  // The output has a fixed key order, with kind first in a clip, and absent optional fields are
  // filled in; a duration of 2 comes back as 2.0. Unknown keys are dropped, but the contents of
  // edit and music are kept, with the keys of edit sorted from b, a to a, b. The refused width
  // 4294967296 is 2 to the power of 32, one more than an unsigned 32-bit integer holds.
  const Case cases[] = {
      {"defaults filled in", R"({"version":1,"clips":[{"kind":"image","id":"s","path":"/m/a.png","duration":2}]})",
       R"({"version":1,"clips":[{"kind":"image","id":"s","path":"/m/a.png","name":"","duration":2.0,"fit":"fill","width":null,"height":null}],"music":null})"},
      {"kind anywhere, extra keys dropped, edit and music kept",
       R"({"x":1,"clips":[{"recording_id":"r","id":"t","edit":{"b":1,"a":[2]},"kind":"recording","y":2}],"version":2,"music":{"v":0.5}})",
       R"({"version":2,"clips":[{"kind":"recording","id":"t","recording_id":"r","edit":{"a":[2],"b":1}}],"music":{"v":0.5}})"},
      {"null music and sizes",
       R"({"version":1,"music":null,"clips":[{"kind":"image","id":"s","path":"/p","duration":1.5,"fit":"fit","width":640,"height":null}]})",
       R"({"version":1,"clips":[{"kind":"image","id":"s","path":"/p","name":"","duration":1.5,"fit":"fit","width":640,"height":null}],"music":null})"},
      {"another kind", R"({"version":1,"clips":[{"kind":"video","id":"v"}]})", ""},
      {"a kind that is not a string", R"({"version":1,"clips":[{"kind":1,"id":"v"}]})", ""},
      {"a key twice", R"({"version":1,"version":1,"clips":[]})", ""},
      {"a key twice in a clip", R"({"version":1,"clips":[{"kind":"recording","id":"a","id":"b","recording_id":"r"}]})",
       ""},
      {"no clips", R"({"version":1})", ""},
      {"a negative version", R"({"version":-1,"clips":[]})", ""},
      {"a fractional width",
       R"({"version":1,"clips":[{"kind":"image","id":"s","path":"/p","duration":1,"width":1.5}]})", ""},
      {"a width too large",
       R"({"version":1,"clips":[{"kind":"image","id":"s","path":"/p","duration":1,"width":4294967296}]})", ""},
      {"a take without its recording", R"({"version":1,"clips":[{"kind":"recording","id":"t"}]})", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    auto document = parse_project_document(c.text);
    if (std::string(c.written).empty()) {
      EXPECT_FALSE(document);
      continue;
    }
    ASSERT_TRUE(document) << document.error();
    auto written = serialize_project_document(*document);
    ASSERT_TRUE(written);
    EXPECT_EQ(*written, c.written);
    // What is written reads back as the same document.
    EXPECT_EQ(parse_project_document(*written), document);
  }
}

}  // namespace
}  // namespace kovane::projects
