#pragma once

// Minisign public keys and signatures, and the check of a file against them (libsodium):
// Ed25519 over the file itself ("Ed") or over its BLAKE2b-512 hash ("ED", read in pieces, so a
// large file never sits in memory), the key's id, and the trusted comment's own signature.

#include <array>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace kovane::shell::updater {

struct MinisignKey {
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 32> public_key{};
};

struct MinisignSignature {
  bool prehashed = false;  // "ED": the signature covers the file's BLAKE2b-512 hash
  std::array<std::uint8_t, 8> key_id{};
  std::array<std::uint8_t, 64> signature{};
  std::string trusted_comment;
  std::array<std::uint8_t, 64> global_signature{};  // over the signature and the trusted comment
};

// A key given as the base64 of a minisign public-key file (its comment line and its key line).
std::expected<MinisignKey, std::string> read_minisign_key(std::string_view base64_file);

// A signature given as the base64 of a minisign signature file (four lines).
std::expected<MinisignSignature, std::string> read_minisign_signature(std::string_view base64_file);

// Whether `file` carries `signature` by `key`; the error says which check failed.
std::expected<void, std::string> verify_file(const MinisignKey& key, const MinisignSignature& signature,
                                             const std::filesystem::path& file);

}  // namespace kovane::shell::updater
