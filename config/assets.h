#pragma once

// The web user interface compiled into the program: every built file as one Brotli stream,
// the script hashes for the content security policy, and the container the shell serves from.
//
// Threads: the tables are static and read-only; every method may be called from any thread and
// each read decompresses into its own buffer.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "config/content_security.h"

namespace kovane::config {

struct AssetEntry {
  std::string_view path;  // "/index.html", "/assets/<name>"
  std::span<const std::uint8_t> compressed;
};

struct PageHashEntry {
  std::string_view page;
  std::span<const CspHash> hashes;
};

// Entries are ordered by path (byte order) and paths are unique; the script hashes are ordered
// by their source text.
struct AssetTable {
  std::span<const AssetEntry> entries;
  std::span<const CspHash> script_hashes;
  std::span<const PageHashEntry> page_hashes;
};

// The table generated from the built web user interface.
const AssetTable& embedded_asset_table();

// An asset chosen for a request path, after the fallbacks.
struct ResolvedAsset {
  std::string path;  // the file served, with its leading "/"
  std::vector<std::uint8_t> bytes;
  std::vector<std::string> missed;  // table paths tried before it, in order
};

class EmbeddedAssets {
 public:
  explicit EmbeddedAssets(const AssetTable& table) : table_(&table) {}

  // Called once when the application is set up; nothing to do for a static table.
  void prepare() {}

  // The decompressed file; nullopt when the path is unknown or its stream does not decode.
  std::optional<std::vector<std::uint8_t>> read_asset(std::string_view path) const;

  std::span<const AssetEntry> list_assets() const { return table_->entries; }

  // Every script hash of the build, then the inline hashes of this page if it has any.
  std::vector<CspHash> page_hashes(std::string_view page_path) const;

  // Resolves the path of an application-origin request (already without origin, query and
  // fragment, and percent-decoded): one trailing "/" is dropped, "" is the page, and an unknown
  // path falls back to "{}.html", "{}/index.html" and finally "/index.html". nullopt only when
  // not even the page can be read.
  std::optional<ResolvedAsset> resolve(std::string_view request_path) const;

 private:
  const AssetEntry* find(std::string_view path) const;

  const AssetTable* table_;
};

}  // namespace kovane::config
