/*
 * Reads minisign public keys and signatures and checks a file against them with libsodium. Both
 * arrive as whole minisign text files wrapped in base64, so they are decoded once as a file and
 * again line by line. The readers check each length before copying fields into fixed arrays, and
 * verify_file relies on those parsed values. It compares key ids, then checks the signature over
 * the file, then the second signature over the trusted comment.
 */
#include "shell/updater/minisign.h"

#include <fcntl.h>
#include <sodium.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <vector>

#include <fmt/format.h>

#include "shell/unique_fd.h"

namespace kovane::shell::updater {
namespace {

// The trailing space belongs to the prefix, because the signed comment begins right after it.
constexpr std::string_view kTrustedPrefix = "trusted comment: ";

bool sodium_ready() {
  // sodium_init returns 1 when the library was already initialised, so only a negative result is a
  // failure.
  static const bool ready = sodium_init() >= 0;
  return ready;
}

std::optional<std::string> from_base64(std::string_view text) {
  // Decoded data is never longer than its base64 text, so the text's size is enough room; 56
  // characters become 42 bytes.
  std::string out(text.size(), '\0');
  std::size_t length = 0;
  // Line ends inside the text are skipped. With no end pointer given, any other leftover character
  // makes the decoding fail.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), "\r\n",
                        &length, nullptr, sodium_base64_VARIANT_ORIGINAL) != 0) {
    return std::nullopt;
  }
  out.resize(length);
  return out;
}

// The file's lines without their line ends; a final line end is optional.
std::vector<std::string_view> lines_of(std::string_view text) {
  // The views point into the given text, which must outlive them. "a\r\nb\n" gives "a" and "b",
  // but a further blank line would count as a line of its own.
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const auto end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (line.ends_with('\r')) line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

template <std::size_t N>
void copy_bytes(std::array<std::uint8_t, N>& to, std::string_view from) {
  // Copies N bytes without looking at the source's size, so callers must have checked the length
  // first.
  std::memcpy(to.data(), from.data(), N);
}

// The message the file's signature covers: its BLAKE2b-512 hash, read in pieces.
std::expected<std::array<std::uint8_t, 64>, std::string> hash_file(int fd) {
  crypto_generichash_state state;
  std::array<std::uint8_t, 64> hash{};
  // No key and a 64-byte result, as minisign's prehashed form requires; another output length
  // would give a different hash, not a shortened one.
  crypto_generichash_init(&state, nullptr, 0, hash.size());
  std::vector<std::uint8_t> buffer(1 << 20);
  while (true) {
    const ssize_t n = ::read(fd, buffer.data(), buffer.size());
    // A read interrupted by a signal has consumed nothing and is simply repeated.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return std::unexpected(fmt::format("the file could not be read: {}", std::strerror(errno)));
    if (n == 0) break;
    crypto_generichash_update(&state, buffer.data(), static_cast<std::size_t>(n));
  }
  crypto_generichash_final(&state, hash.data(), hash.size());
  return hash;
}

// The plain form signs the whole file: it is mapped, not read into memory.
std::expected<bool, std::string> verify_mapped(int fd, const MinisignKey& key, const MinisignSignature& signature) {
  struct stat st {};
  if (::fstat(fd, &st) != 0)
    return std::unexpected(fmt::format("the file could not be read: {}", std::strerror(errno)));
  const auto size = static_cast<std::size_t>(st.st_size);
  if (size == 0) {
    // mmap refuses a length of zero, so an empty file is checked as an empty message with a
    // pointer to a dummy byte.
    const unsigned char nothing = 0;
    return crypto_sign_verify_detached(signature.signature.data(), &nothing, 0, key.public_key.data()) == 0;
  }
  // The file must keep its size while it is mapped, since touching a page past its new end raises
  // SIGBUS.
  void* data = ::mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
  if (data == MAP_FAILED) return std::unexpected(fmt::format("the file could not be read: {}", std::strerror(errno)));
  // A mismatch is an ordinary false; the error side of the result is kept for files that cannot be
  // read.
  const bool valid = crypto_sign_verify_detached(signature.signature.data(), static_cast<const unsigned char*>(data),
                                                 size, key.public_key.data()) == 0;
  ::munmap(data, size);
  return valid;
}

}  // namespace

std::expected<MinisignKey, std::string> read_minisign_key(std::string_view base64_file) {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
  const auto file = from_base64(base64_file);
  if (!file) return std::unexpected(std::string("the public key is not base64"));
  const auto lines = lines_of(*file);
  // Exactly two lines are accepted: the comment and the key.
  if (lines.size() != 2 || !lines[0].starts_with("untrusted comment:")) {
    return std::unexpected(std::string("the public key is not a minisign public key"));
  }
  const auto key = from_base64(lines[1]);
  // The 42 bytes are 2 for the algorithm, 8 for the key id and 32 for the Ed25519 key, which gives
  // the offsets 2 and 10 below.
  if (!key || key->size() != 42 || key->substr(0, 2) != "Ed") {
    return std::unexpected(std::string("the public key is not an Ed25519 minisign key"));
  }
  MinisignKey out;
  copy_bytes(out.key_id, std::string_view(*key).substr(2, 8));
  copy_bytes(out.public_key, std::string_view(*key).substr(10, 32));
  return out;
}

std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view base64_file) {
  const auto file = from_base64(base64_file);
  if (!file) return std::unexpected(std::string("the signature is not base64"));
  const auto lines = lines_of(*file);
  // The four lines are the untrusted comment, the file's signature, the trusted comment and the
  // signature over that comment.
  if (lines.size() != 4 || !lines[0].starts_with("untrusted comment:") || !lines[2].starts_with(kTrustedPrefix)) {
    return std::unexpected(std::string("the signature is not a minisign signature"));
  }
  const auto signature = from_base64(lines[1]);
  // Here the 74 bytes are 2 for the algorithm, 8 for the key id and 64 for the signature.
  if (!signature || signature->size() != 74) return std::unexpected(std::string("the signature is damaged"));
  const std::string_view algorithm = std::string_view(*signature).substr(0, 2);
  // The case of the second letter matters: "Ed" signs the file's bytes themselves, "ED" signs
  // their BLAKE2b-512 hash.
  if (algorithm != "Ed" && algorithm != "ED") {
    return std::unexpected(fmt::format("the signature uses an unknown algorithm ({})", algorithm));
  }
  const auto global = from_base64(lines[3]);
  if (!global || global->size() != 64)
    return std::unexpected(std::string("the trusted comment's signature is damaged"));
  MinisignSignature out;
  out.prehashed = algorithm == "ED";
  copy_bytes(out.key_id, std::string_view(*signature).substr(2, 8));
  copy_bytes(out.signature, std::string_view(*signature).substr(10, 64));
  // Kept byte for byte after the prefix, because verify_file feeds this text into the second
  // signature check.
  out.trusted_comment = std::string(lines[2].substr(kTrustedPrefix.size()));
  copy_bytes(out.global_signature, *global);
  return out;
}

std::expected<void, std::string> verify_file(const MinisignKey& key, const MinisignSignature& signature,
                                             const std::filesystem::path& file) {
  if (!sodium_ready()) return std::unexpected(std::string("the signature library could not start"));
  // The id only tells which key was used and gives a clearer message; the proof is the signature
  // check that follows.
  if (signature.key_id != key.key_id) return std::unexpected(std::string("it is signed by another key"));
  UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) return std::unexpected(fmt::format("the file could not be read: {}", std::strerror(errno)));

  bool valid = false;
  // The signature's own algorithm mark picks the message to check: the 64-byte hash or the file's
  // full content.
  if (signature.prehashed) {
    auto hash = hash_file(fd.get());
    if (!hash) return std::unexpected(hash.error());
    valid =
        crypto_sign_verify_detached(signature.signature.data(), hash->data(), hash->size(), key.public_key.data()) == 0;
  } else {
    auto checked = verify_mapped(fd.get(), key, signature);
    if (!checked) return std::unexpected(checked.error());
    valid = *checked;
  }
  if (!valid) return std::unexpected(std::string("its signature does not match"));

  // The second signature covers the 64 signature bytes followed by the comment's text, with no
  // prefix or line end. This ties the comment to this one signature, so a comment taken from
  // another signature fails. Until this check passes, trusted_comment is unverified text.
  std::string signed_comment(reinterpret_cast<const char*>(signature.signature.data()), signature.signature.size());
  signed_comment += signature.trusted_comment;
  if (crypto_sign_verify_detached(signature.global_signature.data(),
                                  reinterpret_cast<const unsigned char*>(signed_comment.data()), signed_comment.size(),
                                  key.public_key.data()) != 0) {
    return std::unexpected(std::string("the signature's trusted comment does not match"));
  }
  return {};
}

}  // namespace kovane::shell::updater
