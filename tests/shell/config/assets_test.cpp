/*
 * Checks the web files embedded in the program: that each one decompresses, that the script hashes
 * listed for the content policy match the scripts, and that request paths find the right file.
 * Some tests read the real table of the build. The fixture builds a small table from the real
 * stream of the index page, with damaged copies beside it, so that each step of the path fallback
 * can be seen on known names.
 */
#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <set>

#include "config/assets.h"

namespace kovane::config {
namespace {

std::string as_text(const std::vector<std::uint8_t>& bytes) {
  return std::string(bytes.begin(), bytes.end());
}

// Gives the hash in the form a policy uses, quotes included. The 32-byte digest encodes to 44
// characters, and EVP_EncodeBlock adds a NUL that its returned length leaves out, so 45 of the 64
// bytes are used.
std::string sha256_source(const std::vector<std::uint8_t>& data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(data.data(), data.size(), digest);
  unsigned char encoded[64];
  int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

TEST(EmbeddedAssets, EveryScriptHashIsTheDigestOfItsDecompressedModule) {
  EmbeddedAssets assets(embedded_asset_table());
  // A set, since two scripts with the same content share one hash.
  std::set<std::string> computed;
  for (const auto& entry : assets.list_assets()) {
    SCOPED_TRACE(std::string(entry.path));
    auto plain = assets.read_asset(entry.path);
    ASSERT_TRUE(plain);
    EXPECT_FALSE(plain->empty());
    if (entry.path.ends_with(".js")) computed.insert(sha256_source(*plain));
  }
  // Without this, a table with no scripts and no hashes would pass the comparison below.
  ASSERT_FALSE(computed.empty());

  const auto& listed = embedded_asset_table().script_hashes;
  std::set<std::string> listed_set;
  for (const auto& hash : listed) {
    EXPECT_EQ(hash.kind, CspHashKind::Script);
    // 8 characters for 'sha256- with its opening quote, 44 of base64 and the closing quote.
    EXPECT_EQ(hash.source.size(), 53u);
    listed_set.insert(std::string(hash.source));
  }
  // Equal in both directions: no script lacks a hash, and no hash is left over from a script that
  // is gone.
  EXPECT_EQ(listed_set, computed);
  EXPECT_TRUE(std::ranges::is_sorted(listed, {}, &CspHash::source));
}

TEST(EmbeddedAssets, TableIsSortedAndHoldsThePage) {
  const auto& table = embedded_asset_table();
  EXPECT_TRUE(std::ranges::is_sorted(table.entries, {}, &AssetEntry::path));
  // In a sorted table equal paths would be neighbours, so finding no such pair means that no path
  // occurs twice.
  EXPECT_TRUE(std::ranges::adjacent_find(table.entries, {}, &AssetEntry::path) == table.entries.end());
  for (const auto& entry : table.entries) EXPECT_TRUE(entry.path.starts_with('/')) << entry.path;

  EmbeddedAssets assets(table);
  auto page = assets.read_asset("/index.html");
  ASSERT_TRUE(page);
  EXPECT_NE(as_text(*page).find("<div id=\"root\"></div>"), std::string::npos);
  // The page has no inline script or style, so it adds nothing to the build's hash list.
  EXPECT_EQ(assets.page_hashes("/index.html").size(), table.script_hashes.size());
}

// A small table over real streams of the build, so fallbacks can be tried against known paths.
class FallbackTable : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto& real = embedded_asset_table();
    auto page = std::ranges::find(real.entries, std::string_view("/index.html"), &AssetEntry::path);
    ASSERT_NE(page, real.entries.end());
    auto stream = page->compressed;
    corrupt_.assign(stream.begin(), stream.end());
    // Damaged in two ways, with bits flipped in the middle and the last three bytes cut off, so it
    // cannot pass as a whole stream.
    corrupt_[corrupt_.size() / 2] ^= 0x5a;
    corrupt_.resize(corrupt_.size() - 3);
    trailing_.assign(stream.begin(), stream.end());
    // A whole valid stream with one byte too many, which has to be refused as well.
    trailing_.push_back(0);
    // Kept in path order, like the table of the build.
    entries_ = {
        {"/about.html", stream}, {"/broken", corrupt_},   {"/docs/index.html", stream},
        {"/empty", {}},          {"/index.html", stream}, {"/padded", trailing_},
    };
    hashes_ = {{CspHashKind::Style, "'sha256-page'"}};
    pages_ = {{"/about.html", hashes_}};
    table_ = {entries_, script_hashes_, pages_};
  }

  std::vector<std::uint8_t> corrupt_;
  std::vector<std::uint8_t> trailing_;
  std::vector<AssetEntry> entries_;
  std::vector<CspHash> script_hashes_ = {{CspHashKind::Script, "'sha256-one'"}};
  std::vector<CspHash> hashes_;
  std::vector<PageHashEntry> pages_;
  AssetTable table_;
};

TEST_F(FallbackTable, ResolvesRequestPaths) {
  EmbeddedAssets assets(table_);
  struct Case {
    std::string_view request;
    std::string_view served;
    std::vector<std::string> missed;
  };
  // A path is tried as it stands, then with .html, then with /index.html, and at last the index
  // page is served. The names that failed are listed in that order. For /docs/ the trailing slash
  // goes first, so /docs and /docs.html are missed before /docs/index.html is found.
  const Case cases[] = {
      {"", "/index.html", {}},
      {"/", "/index.html", {}},
      {"/index.html", "/index.html", {}},
      {"/about", "/about.html", {"/about"}},
      {"/docs/", "/docs/index.html", {"/docs", "/docs.html"}},
      {"/recordings", "/index.html", {"/recordings", "/recordings.html", "/recordings/index.html"}},
      {"/Index.html", "/index.html", {"/Index.html", "/Index.html.html", "/Index.html/index.html"}},
      // Streams that do not decode are missing files and fall through the same way.
      {"/broken", "/index.html", {"/broken", "/broken.html", "/broken/index.html"}},
      {"/empty", "/index.html", {"/empty", "/empty.html", "/empty/index.html"}},
      {"/padded", "/index.html", {"/padded", "/padded.html", "/padded/index.html"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.request));
    auto resolved = assets.resolve(c.request);
    ASSERT_TRUE(resolved);
    EXPECT_EQ(resolved->path, c.served);
    EXPECT_EQ(resolved->missed, c.missed);
    // Every entry that decodes holds the stream of the index page, so the same bytes are right
    // whichever path was served.
    EXPECT_EQ(resolved->bytes, assets.read_asset("/index.html"));
  }
}

TEST_F(FallbackTable, ReadsOnlyWholeValidStreams) {
  EmbeddedAssets assets(table_);
  EXPECT_TRUE(assets.read_asset("/about.html"));
  // The last name lacks the leading slash: reading takes exact table paths and tries no fallbacks.
  for (std::string_view path : {"/broken", "/empty", "/padded", "/missing", "about.html"}) {
    EXPECT_FALSE(assets.read_asset(path)) << path;
  }
}

TEST_F(FallbackTable, PageHashesListTheBuildThenThePage) {
  EmbeddedAssets assets(table_);
  auto about = assets.page_hashes("/about.html");
  ASSERT_EQ(about.size(), 2u);
  EXPECT_EQ(about[0].source, "'sha256-one'");
  EXPECT_EQ(about[1].source, "'sha256-page'");
  EXPECT_EQ(about[1].kind, CspHashKind::Style);
  // This page has no entry of its own in the table, so only the script hash of the build is left.
  EXPECT_EQ(assets.page_hashes("/index.html").size(), 1u);
}

// The last fallback is the index page, so a table without one has nothing to serve.
TEST(EmbeddedAssets, NoPageAtAllResolvesToNothing) {
  AssetTable empty{};
  EmbeddedAssets assets(empty);
  auto resolved = assets.resolve("/recordings");
  EXPECT_FALSE(resolved);
}

}  // namespace
}  // namespace kovane::config
