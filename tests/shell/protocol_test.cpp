/*
 * Checks the text steps behind answering a request: a URI becomes a path, a path an embedded
 * asset, a name a content type, and a range header the span of bytes to send. Each test runs a
 * table of inputs and expected results and shares no state with the others. Just the fallback test
 * joins two steps, handing the path from a URI straight to the asset lookup.
 */
#include <gtest/gtest.h>

#include "config/assets.h"
#include "shell/byte_range.h"
#include "shell/content_type.h"
#include "shell/uri_text.h"

namespace kovane::shell {
namespace {

TEST(AppRequestPath, StripsOriginQueryFragmentAndOneTrailingSlash) {
  struct Case {
    const char* uri;
    const char* path;
  };
  // A single trailing slash is removed, so "/recordings//" keeps one. An escape that is not valid
  // hex stays as written instead of failing the request, and a URI of another origin gives "/"
  // rather than its own path.
  const Case cases[] = {
      {"kovane://localhost", "/"},
      {"kovane://localhost/", "/"},
      {"kovane://localhost/index.html", "/index.html"},
      {"kovane://localhost/index.html#/recordings", "/index.html"},
      {"kovane://localhost/recordings/", "/recordings"},
      {"kovane://localhost/recordings//", "/recordings/"},
      {"kovane://localhost/assets/index-abc.js?v=3", "/assets/index-abc.js"},
      {"kovane://localhost/My%20Page", "/My Page"},
      {"kovane://localhost/bad%zzescape", "/bad%zzescape"},
      {"kovane://elsewhere/index.html", "/"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    EXPECT_EQ(app_request_path(c.uri, "kovane://localhost"), c.path);
  }
}

TEST(AppRequestPath, UnknownPathsFallBackToThePage) {
  // Uses the assets built into the program, so these rows need an /index.html among them.
  const config::EmbeddedAssets assets(config::embedded_asset_table());
  struct Case {
    const char* uri;
    const char* served;
    bool fell_back;
  };
  // Names are matched whole: "/index" does not find "/index.html" by its stem but falls back to
  // it, and counts as a miss.
  const Case cases[] = {
      {"kovane://localhost", "/index.html", false},
      {"kovane://localhost/", "/index.html", false},
      {"kovane://localhost/index.html", "/index.html", false},
      {"kovane://localhost/recordings", "/index.html", true},
      {"kovane://localhost/settings/general/", "/index.html", true},
      {"kovane://localhost/index", "/index.html", true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.uri);
    auto resolved = assets.resolve(app_request_path(c.uri, "kovane://localhost"));
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, c.served);
    // missed is empty when the path itself was found, which tells a real request for the page from
    // a fallback to it.
    EXPECT_EQ(!resolved->missed.empty(), c.fell_back);
    EXPECT_FALSE(resolved->bytes.empty());
  }
}

TEST(ContentType, FollowsTheExtensionWithoutRegardToCase) {
  struct Case {
    const char* name;
    const char* type;
  };
  // A dot starts an extension only inside the last part of the path and not as its first
  // character, so "/home/u/.hidden" and "/home/u.d/noextension" get the general type.
  const Case cases[] = {
      {"/index.html", "text/html"},
      {"/assets/index-1a2b3c4d.js", "text/javascript"},
      {"/assets/index-1a2b3c4d.css", "text/css"},
      {"/home/u/clip.MP4", "video/mp4"},
      {"/home/u/clip.mov", "video/quicktime"},
      {"/home/u/shot.PNG", "image/png"},
      {"/home/u/shot.heic", "image/heic"},
      {"/home/u/voice.m4a", "audio/mp4"},
      {"/home/u/captions.vtt", "text/vtt"},
      {"/home/u/.hidden", "application/octet-stream"},
      {"/home/u.d/noextension", "application/octet-stream"},
      {"/home/u/archive.xyz", "application/octet-stream"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(content_type_for(c.name), c.type);
  }
}

TEST(ByteRange, AnswersSingleRangesAndIgnoresWhatItCannotRead) {
  constexpr std::uint64_t kSize = 1000;
  struct Case {
    const char* header;  // nullptr: no header
    RangeAnswer answer;
  };
  // Both ends of a span are inclusive, so 1000 bytes end at 999. "-100" means the last 100 bytes,
  // 900 to 999, and "-5000" is clipped to the whole file as a span. A start at or past the end is
  // unsatisfiable, while a reversed or unreadable range is ignored and gives the whole file.
  // 18446744073709551616 is one more than 64 bits hold and must not wrap round to 0.
  const Case cases[] = {
      {nullptr, WholeFile{}},
      {"bytes=0-", ByteSpan{0, 999}},
      {"bytes=0-0", ByteSpan{0, 0}},
      {"bytes=100-199", ByteSpan{100, 199}},
      {"bytes=900-5000", ByteSpan{900, 999}},
      {"bytes=999-", ByteSpan{999, 999}},
      {"bytes=-100", ByteSpan{900, 999}},
      {"bytes=-5000", ByteSpan{0, 999}},
      {" Bytes=10-20 ", ByteSpan{10, 20}},
      {"bytes=1000-", Unsatisfiable{}},
      {"bytes=1000-1200", Unsatisfiable{}},
      {"bytes=-0", Unsatisfiable{}},
      {"bytes=20-10", WholeFile{}},
      {"bytes=0-10,20-30", WholeFile{}},
      {"bytes=a-b", WholeFile{}},
      {"bytes=", WholeFile{}},
      {"items=0-10", WholeFile{}},
      {"bytes=-", WholeFile{}},
      {"bytes=18446744073709551616-", WholeFile{}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.header ? c.header : "(none)");
    // A string_view must not be built from a null pointer, so a missing header becomes nullopt.
    const auto header = c.header ? std::optional<std::string_view>(c.header) : std::nullopt;
    EXPECT_EQ(answer_range(header, kSize), c.answer);
  }
  // An empty file has no byte to offer, so even "0-", which fits any other size, cannot be
  // satisfied.
  EXPECT_EQ(answer_range("bytes=0-", 0), RangeAnswer(Unsatisfiable{}));
  EXPECT_EQ(answer_range("bytes=-10", 0), RangeAnswer(Unsatisfiable{}));
}

}  // namespace
}  // namespace kovane::shell
