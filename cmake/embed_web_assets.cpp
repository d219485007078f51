// Writes the C++ asset table of the built web user interface: every file under the build folder as
// one Brotli stream keyed by its path, the SHA-256 source expressions of every script module, and
// the hashes of inline scripts and styles of each page.
//
// Usage: embed_web_assets <dist folder> <output .cpp>

#include <brotli/encode.h>
#include <openssl/evp.h>
#include <openssl/sha.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

struct Asset {
  std::string path;  // "/index.html"
  std::string plain;
  std::string compressed;
};

struct Hash {
  bool script = true;
  std::string source;  // "'sha256-...'"
};

struct Page {
  std::string path;
  std::vector<Hash> hashes;
};

std::optional<std::string> read_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return data;
}

std::optional<std::string> brotli(std::string_view plain, bool text) {
  std::string out(BrotliEncoderMaxCompressedSize(plain.size()) + 64, '\0');
  std::size_t size = out.size();
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, text ? BROTLI_MODE_TEXT : BROTLI_MODE_GENERIC,
                             plain.size(), reinterpret_cast<const std::uint8_t*>(plain.data()), &size,
                             reinterpret_cast<std::uint8_t*>(out.data()))) {
    return std::nullopt;
  }
  out.resize(size);
  return out;
}

std::string sha256_source(std::string_view data) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(data.data()), data.size(), digest);
  unsigned char encoded[4 * ((SHA256_DIGEST_LENGTH + 2) / 3) + 1];
  int length = EVP_EncodeBlock(encoded, digest, SHA256_DIGEST_LENGTH);
  return "'sha256-" + std::string(reinterpret_cast<char*>(encoded), static_cast<std::size_t>(length)) + "'";
}

std::string lower(std::string_view s) {
  std::string out(s);
  std::ranges::transform(out, out.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

bool has_src_attribute(std::string_view tag) {
  for (std::size_t at = tag.find("src"); at != std::string_view::npos; at = tag.find("src", at + 1)) {
    bool starts_word = at > 0 && std::isspace(static_cast<unsigned char>(tag[at - 1]));
    std::size_t after = at + 3;
    while (after < tag.size() && std::isspace(static_cast<unsigned char>(tag[after]))) ++after;
    if (starts_word && after < tag.size() && tag[after] == '=') return true;
  }
  return false;
}

// Hashes the bodies of inline <script> (those without src) and <style> elements of a page.
std::vector<Hash> inline_hashes(const std::string& html) {
  std::vector<Hash> hashes;
  std::string folded = lower(html);
  for (std::string_view element : {"script", "style"}) {
    std::string open = "<" + std::string(element);
    std::string close = "</" + std::string(element);
    for (std::size_t at = folded.find(open); at != std::string::npos; at = folded.find(open, at + 1)) {
      std::size_t name_end = at + open.size();
      if (name_end < folded.size() && std::isalnum(static_cast<unsigned char>(folded[name_end]))) continue;
      std::size_t tag_end = folded.find('>', at);
      if (tag_end == std::string::npos) break;
      std::size_t body_end = folded.find(close, tag_end);
      if (body_end == std::string::npos) break;
      bool script = element == "script";
      if (script && has_src_attribute(std::string_view(folded).substr(at, tag_end - at))) continue;
      hashes.push_back({script, sha256_source(std::string_view(html).substr(tag_end + 1, body_end - tag_end - 1))});
    }
  }
  return hashes;
}

bool hidden(const fs::path& relative) {
  return std::ranges::any_of(relative, [](const fs::path& part) { return part.native().starts_with('.'); });
}

void write_literal(std::ostream& out, std::string_view bytes) {
  constexpr std::size_t kPerLine = 96;
  std::size_t column = 0;
  out << "    \"";
  for (unsigned char c : bytes) {
    if (column >= kPerLine) {
      out << "\"\n    \"";
      column = 0;
    }
    if (c >= 0x20 && c < 0x7f && c != '"' && c != '\\' && c != '?') {
      out << static_cast<char>(c);
      column += 1;
    } else {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\%03o", c);
      out << escaped;
      column += 4;
    }
  }
  out << "\"";
}

std::string cpp_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string generate(const std::vector<Asset>& assets, const std::vector<Hash>& scripts,
                     const std::vector<Page>& pages) {
  std::ostringstream out;
  out << "// Generated from the built web user interface; do not edit.\n"
         "#include \"config/assets.h\"\n\n"
         "namespace kovane::config {\nnamespace {\n\nusing namespace std::string_view_literals;\n\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "// " << assets[i].path << " (" << assets[i].plain.size() << " bytes plain)\n";
    out << "constexpr unsigned char kAsset" << i << "[" << assets[i].compressed.size() + 1 << "] =\n";
    write_literal(out, assets[i].compressed);
    out << ";\n\n";
  }
  out << "constexpr AssetEntry kEntries[] = {\n";
  for (std::size_t i = 0; i < assets.size(); ++i) {
    out << "    {" << cpp_string(assets[i].path) << "sv, {kAsset" << i << ", " << assets[i].compressed.size() << "}},\n";
  }
  out << "};\n\n";

  auto hash_array = [&](std::string_view name, const std::vector<Hash>& hashes) {
    if (hashes.empty()) return;
    out << "constexpr CspHash " << name << "[] = {\n";
    for (const auto& h : hashes) {
      out << "    {CspHashKind::" << (h.script ? "Script" : "Style") << ", " << cpp_string(h.source) << "sv},\n";
    }
    out << "};\n\n";
  };
  hash_array("kScriptHashes", scripts);
  for (std::size_t i = 0; i < pages.size(); ++i) hash_array("kPageHashes" + std::to_string(i), pages[i].hashes);

  out << "constexpr PageHashEntry kPages[] = {\n";
  for (std::size_t i = 0; i < pages.size(); ++i) {
    out << "    {" << cpp_string(pages[i].path) << "sv, ";
    if (pages[i].hashes.empty()) {
      out << "{}";
    } else {
      out << "kPageHashes" << i;
    }
    out << "},\n";
  }
  out << "};\n\n";
  out << "constexpr AssetTable kTable{kEntries, " << (scripts.empty() ? "{}" : "kScriptHashes") << ", kPages};\n\n";
  out << "}  // namespace\n\nconst AssetTable& embedded_asset_table() { return kTable; }\n\n"
         "}  // namespace kovane::config\n";
  return out.str();
}

int fail(const std::string& message) {
  std::fprintf(stderr, "embed_web_assets: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) return fail("usage: embed_web_assets <dist folder> <output .cpp>");
  fs::path dist = argv[1];
  fs::path output = argv[2];
  if (!fs::is_regular_file(dist / "index.html")) {
    return fail(dist.string() + "/index.html is missing: run scripts/build-web.sh first");
  }

  std::vector<Asset> assets;
  std::error_code ec;
  for (auto it = fs::recursive_directory_iterator(dist, ec); !ec && it != fs::recursive_directory_iterator();
       it.increment(ec)) {
    fs::path relative = it->path().lexically_relative(dist);
    if (hidden(relative)) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_regular_file()) continue;
    auto plain = read_file(it->path());
    if (!plain) return fail("cannot read " + it->path().string());
    auto ext = it->path().extension().string();
    bool text = ext == ".html" || ext == ".js" || ext == ".css" || ext == ".svg" || ext == ".json";
    auto compressed = brotli(*plain, text);
    if (!compressed) return fail("cannot compress " + it->path().string());
    assets.push_back({"/" + relative.generic_string(), std::move(*plain), std::move(*compressed)});
  }
  if (ec) return fail("cannot list " + dist.string() + ": " + ec.message());
  std::ranges::sort(assets, {}, &Asset::path);

  std::vector<Hash> scripts;
  std::vector<Page> pages;
  for (const auto& asset : assets) {
    if (asset.path.ends_with(".js")) scripts.push_back({true, sha256_source(asset.plain)});
    if (asset.path.ends_with(".html")) pages.push_back({asset.path, inline_hashes(asset.plain)});
  }
  std::ranges::sort(scripts, {}, &Hash::source);

  // Written beside the target and renamed, so an interrupted run never leaves half a table.
  fs::path temporary = output;
  temporary += ".tmp";
  {
    std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
    out << generate(assets, scripts, pages);
    if (!out.flush()) return fail("cannot write " + temporary.string());
  }
  fs::rename(temporary, output, ec);
  if (ec) return fail("cannot rename " + temporary.string() + ": " + ec.message());
  return 0;
}
