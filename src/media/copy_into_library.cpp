/*
 * Copies a file block by block, feeding each block to the digest and then to a partial file in the
 * target folder. The final name is known only once the whole source has been read, which is why
 * the copy starts under a temporary one. At the end either a regular file already has that name
 * and is returned, or the partial is flushed, closed and renamed. Early returns leave the cleanup
 * to the destructors.
 */
#include "media/copy_into_library.h"

#include <cerrno>
#include <cstring>
#include <memory>
#include <vector>

#include <fcntl.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/uuid.h"
#include "filesystem/file_writes.h"
#include "filesystem/regular_file.h"

namespace kovane::media {
namespace {

namespace fs = std::filesystem;

constexpr std::size_t kBlock = 1 << 20;
// 16 bytes make a name of 32 hex digits before the extension.
constexpr std::size_t kNameBytes = 16;  // of the 32-byte digest

struct DigestFree {
  void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};

// The blocking pool's threads outlive any one import: what OpenSSL keeps for the thread (its error
// state) is let go when the import is done, not at the end of the process.
struct ThreadStateRelease {
  ~ThreadStateRelease() { OPENSSL_thread_stop(); }
};

AppError unreadable() {
  return AppError::invalid_request("That file couldn't be read.");
}
AppError not_copied(int err) {
  return AppError::internal("The file couldn't be copied: " + std::string(std::strerror(err)));
}

// Two digits per byte, high half first: 0xA7 gives "a7".
std::string hex(const unsigned char* bytes, std::size_t count) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out;
  for (std::size_t i = 0; i < count; ++i) {
    out += kDigits[bytes[i] >> 4];
    out += kDigits[bytes[i] & 0xF];
  }
  return out;
}

// The partial copy, deleted unless it took its final name.
class Partial {
 public:
  explicit Partial(fs::path path) : path_(std::move(path)) {}
  ~Partial() {
    if (!path_.empty()) ::unlink(path_.c_str());
  }
  const fs::path& path() const { return path_; }
  // An empty path tells the destructor that nothing is left to delete.
  void placed() { path_.clear(); }

 private:
  fs::path path_;
};

}  // namespace

AppResult<LibraryCopy> copy_into_library(const fs::path& source, const fs::path& media_dir,
                                         std::string_view extension) {
  // O_NONBLOCK keeps the open from waiting on a pipe without a writer. The type is then checked on
  // the open descriptor, so the check and the reads concern the same file even if the path is
  // replaced meanwhile.
  filesystem::UniqueFd in(::open(source.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  struct stat info {};
  if (!in || ::fstat(in.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::unexpected(unreadable());

  const fs::path partial_path = media_dir / ("." + new_uuid_v4() + ".partial");
  filesystem::UniqueFd out(::open(partial_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
  if (!out) return std::unexpected(not_copied(errno));
  // Made only after the exclusive open succeeded, so a failed open never deletes a file this call
  // did not create.
  Partial partial(partial_path);
  // Declared before the digest so that it is destroyed after it: the context is freed first, then
  // OpenSSL's state for the thread.
  const ThreadStateRelease release;
  std::unique_ptr<EVP_MD_CTX, DigestFree> digest(EVP_MD_CTX_new());
  if (!digest || EVP_DigestInit_ex(digest.get(), EVP_sha256(), nullptr) != 1) {
    return std::unexpected(AppError::internal("The file couldn't be copied: the digest could not be made"));
  }
  std::vector<char> block(kBlock);
  while (true) {
    const ssize_t got = ::read(in.get(), block.data(), block.size());
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) return std::unexpected(unreadable());
    if (got == 0) break;
    EVP_DigestUpdate(digest.get(), block.data(), static_cast<std::size_t>(got));
    // A write may take fewer bytes than offered: if 600 of 1000 are taken, the next round offers
    // 400 from offset 600.
    for (std::size_t done = 0; done < static_cast<std::size_t>(got);) {
      const ssize_t put = ::write(out.get(), block.data() + done, static_cast<std::size_t>(got) - done);
      if (put < 0 && errno == EINTR) continue;
      if (put < 0) return std::unexpected(not_copied(errno));
      done += static_cast<std::size_t>(put);
    }
  }
  unsigned char sum[EVP_MAX_MD_SIZE] = {};
  unsigned int length = 0;
  EVP_DigestFinal_ex(digest.get(), sum, &length);
  const fs::path named = media_dir / (hex(sum, kNameBytes) + "." + std::string(extension));

  if (filesystem::is_regular_file(named)) {
    // The content is in the library already: that copy is used again, its time refreshed.
    filesystem::UniqueFd kept(::open(named.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NONBLOCK));
    // Null times mean the current time. The result is ignored, as the existing copy is returned
    // either way.
    if (kept) ::futimens(kept.get(), nullptr);
    return LibraryCopy{named, false};
  }
  // Errors that surface only on flush or close must be caught before the rename, or a damaged copy
  // could take the final name.
  if (::fsync(out.get()) != 0 || out.close() != 0) return std::unexpected(not_copied(errno));
  if (::rename(partial.path().c_str(), named.c_str()) != 0) return std::unexpected(not_copied(errno));
  partial.placed();
  filesystem::sync_dir(media_dir);
  return LibraryCopy{named, true};
}

}  // namespace kovane::media
