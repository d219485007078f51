/*
 * Looks up embedded files by path, decompresses them and maps request paths to the file to serve.
 * A request is turned into an ordered list of candidate paths, and the first one that is both in
 * the table and decodes is returned along with the candidates that failed before it. Lookups are
 * binary searches, so they depend on the table being sorted by path. The object holds only a
 * pointer to the table, which must outlive it.
 */
#include "config/assets.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <memory>

namespace kovane::config {
namespace {

constexpr std::size_t kWindow = 4096;
constexpr std::string_view kPage = "/index.html";

struct DecoderDeleter {
  void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// One complete stream; trailing bytes after its end or a truncated stream count as a failure.
std::optional<std::vector<std::uint8_t>> decompress(std::span<const std::uint8_t> compressed) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<std::uint8_t> out;
  // The compressed size is only a starting capacity; the vector grows when the output is larger.
  out.reserve(compressed.size());
  std::array<std::uint8_t, kWindow> window{};
  std::size_t offset = 0;
  while (true) {
    // Input is fed in pieces of at most 4096 bytes: a 10000-byte stream goes in as 4096, 4096 and
    // 1808. Empty input gives a piece of 0 bytes, and the decoder's request for more then ends in
    // nullopt.
    std::size_t chunk = std::min(kWindow, compressed.size() - offset);
    const std::uint8_t* next_in = compressed.data() + offset;
    std::size_t avail_in = chunk;
    BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    // The starting value of result forces a first pass. Later passes drain output that did not fit
    // the window before more input is supplied.
    while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT || avail_in > 0) {
      std::uint8_t* next_out = window.data();
      std::size_t avail_out = window.size();
      result = BrotliDecoderDecompressStream(decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
      // The decoder advances next_out, so only the bytes written in this pass are copied.
      out.insert(out.end(), window.data(), next_out);
      if (result == BROTLI_DECODER_RESULT_ERROR) return std::nullopt;
      if (result == BROTLI_DECODER_RESULT_SUCCESS) {
        bool trailing = avail_in > 0 || offset + chunk < compressed.size();
        if (trailing) return std::nullopt;
        return out;
      }
      if (result == BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT) break;
    }
    offset += chunk;
    if (offset >= compressed.size()) return std::nullopt;  // the stream ended early
  }
}

}  // namespace

const AssetEntry* EmbeddedAssets::find(std::string_view path) const {
  auto entries = table_->entries;
  auto it = std::ranges::lower_bound(entries, path, {}, &AssetEntry::path);
  // lower_bound yields the first path not less than the one wanted, so equality still has to be
  // checked.
  if (it == entries.end() || it->path != path) return nullptr;
  return &*it;
}

std::optional<std::vector<std::uint8_t>> EmbeddedAssets::read_asset(std::string_view path) const {
  const AssetEntry* entry = find(path);
  if (!entry) return std::nullopt;
  return decompress(entry->compressed);
}

std::vector<CspHash> EmbeddedAssets::page_hashes(std::string_view page_path) const {
  std::vector<CspHash> hashes(table_->script_hashes.begin(), table_->script_hashes.end());
  auto pages = table_->page_hashes;
  auto page = std::ranges::find(pages, page_path, &PageHashEntry::page);
  // A page without an entry of its own still gets the build-wide script hashes.
  if (page != pages.end()) hashes.insert(hashes.end(), page->hashes.begin(), page->hashes.end());
  return hashes;
}

std::optional<ResolvedAsset> EmbeddedAssets::resolve(std::string_view request_path) const {
  std::string_view path = request_path;
  // The trailing slash goes first, so "/" is already empty when the leading slash is tested.
  if (path.ends_with('/')) path.remove_suffix(1);
  if (path.starts_with('/')) path.remove_prefix(1);

  std::vector<std::string> candidates;
  if (path.empty()) {
    candidates.emplace_back(kPage);
  } else {
    std::string base = "/" + std::string(path);
    // "/settings/" is tried as "/settings", "/settings.html", "/settings/index.html" and then
    // "/index.html".
    candidates = {base, base + ".html", base + "/index.html", std::string(kPage)};
  }

  ResolvedAsset resolved;
  for (auto& candidate : candidates) {
    // A file that fails to decode counts as a miss, just like an unknown path, and the next
    // candidate is tried.
    if (auto bytes = read_asset(candidate)) {
      resolved.path = std::move(candidate);
      resolved.bytes = std::move(*bytes);
      return resolved;
    }
    resolved.missed.push_back(std::move(candidate));
  }
  return std::nullopt;
}

}  // namespace kovane::config
