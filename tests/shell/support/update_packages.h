#pragma once

// What a maker publishes, made in the test: an Ed25519 key in minisign's formats (libsodium),
// minisign signatures of files, and .tar.gz packages with chosen members (libarchive).

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace kovane::shell::testing {

inline std::string to_base64(std::string_view bytes) {
  std::string out(sodium_base64_encoded_len(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

inline std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

class SigningKey {
 public:
  SigningKey() {
    if (sodium_init() < 0) std::abort();
    crypto_sign_keypair(public_key_.data(), secret_key_.data());
    randombytes_buf(key_id_.data(), key_id_.size());
  }

  // The base64 of the minisign public-key file, as the updater's settings hold it.
  std::string public_key_setting() const {
    std::string key = "Ed" + bytes(key_id_) + bytes(public_key_);
    // Minisign names the key by its id read as a little-endian number, in capital hex.
    std::string id;
    for (auto it = key_id_.rbegin(); it != key_id_.rend(); ++it) {
      constexpr char kHex[] = "0123456789ABCDEF";
      id += kHex[*it >> 4];
      id += kHex[*it & 0xF];
    }
    return to_base64("untrusted comment: minisign public key " + id + "\n" + to_base64(key) + "\n");
  }

  struct Options {
    bool prehashed = true;
    std::string trusted_comment = "timestamp:1700000000\tfile:kovane-capture.tar.gz";
    std::string algorithm;  // overrides "ED" / "Ed" when set
  };

  // The base64 of a minisign signature file of `data`, as the feed carries it.
  std::string signature_setting(std::string_view data, const Options& options) const {
    return to_base64(signature_file(data, options));
  }
  std::string signature_setting(std::string_view data) const { return signature_setting(data, Options{}); }

  std::string signature_file(std::string_view data, const Options& options) const {
    std::string message(data);
    if (options.prehashed) {
      std::array<unsigned char, 64> hash{};
      crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                         nullptr, 0);
      message = bytes(hash);
    }
    return signature_file_of_message(message, options);
  }

  // The prehashed signature of a file read in pieces, for packages too large to hold.
  std::string signature_setting_of_file(const std::filesystem::path& file) const {
    crypto_generichash_state state;
    std::array<unsigned char, 64> hash{};
    crypto_generichash_init(&state, nullptr, 0, hash.size());
    std::ifstream in(file, std::ios::binary);
    std::vector<char> buffer(1 << 20);
    while (in.read(buffer.data(), static_cast<std::streamsize>(buffer.size())) || in.gcount() > 0) {
      crypto_generichash_update(&state, reinterpret_cast<const unsigned char*>(buffer.data()),
                                static_cast<std::size_t>(in.gcount()));
    }
    crypto_generichash_final(&state, hash.data(), hash.size());
    return to_base64(signature_file_of_message(bytes(hash), Options{}));
  }

 private:
  std::string signature_file_of_message(const std::string& message, const Options& options) const {
    std::array<unsigned char, 64> signature{};
    crypto_sign_detached(signature.data(), nullptr, reinterpret_cast<const unsigned char*>(message.data()),
                         message.size(), secret_key_.data());
    const std::string algorithm = !options.algorithm.empty() ? options.algorithm : (options.prehashed ? "ED" : "Ed");
    const std::string signature_line = to_base64(algorithm + bytes(key_id_) + bytes(signature));
    std::string global_message = bytes(signature) + options.trusted_comment;
    std::array<unsigned char, 64> global{};
    crypto_sign_detached(global.data(), nullptr, reinterpret_cast<const unsigned char*>(global_message.data()),
                         global_message.size(), secret_key_.data());
    return "untrusted comment: signature from minisign secret key\n" + signature_line +
           "\ntrusted comment: " + options.trusted_comment + "\n" + to_base64(bytes(global)) + "\n";
  }

  template <std::size_t N>
  static std::string bytes(const std::array<unsigned char, N>& data) {
    return std::string(reinterpret_cast<const char*>(data.data()), N);
  }

  std::array<unsigned char, crypto_sign_PUBLICKEYBYTES> public_key_{};
  std::array<unsigned char, crypto_sign_SECRETKEYBYTES> secret_key_{};
  std::array<unsigned char, 8> key_id_{};
};

struct PackageMember {
  enum class Kind { File, Directory, Symlink, Hardlink };
  std::string name;
  std::string contents;  // a file's bytes, a link's target
  Kind kind = Kind::File;
};

// A .tar.gz (ustar) with the members in order, as bytes.
inline std::string make_package(const std::vector<PackageMember>& members) {
  std::vector<char> buffer(64 << 20);
  std::size_t used = 0;
  archive* writer = archive_write_new();
  archive_write_add_filter_gzip(writer);
  archive_write_set_format_pax_restricted(writer);
  archive_write_set_bytes_in_last_block(writer, 1);
  archive_write_open_memory(writer, buffer.data(), buffer.size(), &used);
  for (const auto& member : members) {
    archive_entry* entry = archive_entry_new();
    archive_entry_set_pathname(entry, member.name.c_str());
    archive_entry_set_perm(entry, 0755);
    switch (member.kind) {
      case PackageMember::Kind::File:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_size(entry, static_cast<la_int64_t>(member.contents.size()));
        break;
      case PackageMember::Kind::Directory: archive_entry_set_filetype(entry, AE_IFDIR); break;
      case PackageMember::Kind::Symlink:
        archive_entry_set_filetype(entry, AE_IFLNK);
        archive_entry_set_symlink(entry, member.contents.c_str());
        break;
      case PackageMember::Kind::Hardlink:
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_hardlink(entry, member.contents.c_str());
        break;
    }
    archive_write_header(writer, entry);
    if (member.kind == PackageMember::Kind::File)
      archive_write_data(writer, member.contents.data(), member.contents.size());
    archive_entry_free(entry);
  }
  archive_write_close(writer);
  archive_write_free(writer);
  return std::string(buffer.data(), used);
}

// A program that answers "--version" as the given version does and otherwise writes its
// arguments, one a line, to `record`.
inline std::string program_script(std::string_view version, const std::filesystem::path& record = "/dev/null") {
  return "#!/bin/sh\nif [ \"$1\" = --version ]; then echo \"kovane capture " + std::string(version) +
         "\"; exit 0; fi\nprintf '%s\\n' \"$@\" > '" + record.string() + "'\n";
}

}  // namespace kovane::shell::testing
