/*
 * Appends keystroke events to a track file as one JSON object per line of text. Opening creates
 * the file or reuses an existing regular one, and records which of the two happened. A failed
 * write is logged and counted rather than returned to the caller.
 */
#include "render/KeystrokeTrackWriter.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "bridge/Log.h"
#include "bridge/TrackNumber.h"

namespace kovane::native {

NativeResult<std::unique_ptr<KeystrokeTrackWriter>> KeystrokeTrackWriter::open(const std::filesystem::path& path) {
  // Non-blocking, so that opening a FIFO cannot hang before the file type is checked; the flag is
  // cleared again once the file is known to be regular.
  constexpr int kFlags = O_WRONLY | O_APPEND | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
  bool created = true;
  render::FileDescriptor fd(::open(path.c_str(), kFlags | O_CREAT | O_EXCL, 0600));
  if (!fd && errno == EEXIST) {
    created = false;
    fd.reset(::open(path.c_str(), kFlags));
    if (!fd) return std::unexpected(NativeError::platform(std::strerror(errno)));
  } else if (!fd) {
    return fail(ErrorCode::exportFailed, "Could not create the keystroke track file");
  }
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(NativeError::platform(std::strerror(errno)));
  if (!S_ISREG(info.st_mode)) return std::unexpected(NativeError::platform("not a regular file"));
  // The umask may have narrowed the mode of a new file; the track is the owner's alone either way.
  if (created) ::fchmod(fd.get(), 0600);
  const int flags = ::fcntl(fd.get(), F_GETFL);
  if (flags >= 0) ::fcntl(fd.get(), F_SETFL, flags & ~O_NONBLOCK);
  return std::unique_ptr<KeystrokeTrackWriter>(new KeystrokeTrackWriter(std::move(fd), created));
}

std::string KeystrokeTrackWriter::line(std::int64_t id, std::string_view label, double time) {
  std::string escaped;
  escaped.reserve(label.size());
  for (const char c : label) {
    // Bytes below 0x20 are exactly the Unicode scalars below U+0020 in UTF-8.
    if (static_cast<unsigned char>(c) < 0x20) continue;
    // Only backslash and quote need escaping here, since control bytes were dropped above: a tab
    // between a and b leaves ab.
    if (c == '\\' || c == '"') escaped += '\\';
    escaped += c;
  }
  return "{\"t\":" + formatTrackNumber(time) + ",\"id\":" + std::to_string(id) + ",\"k\":\"" + escaped + "\"}";
}

void KeystrokeTrackWriter::write(std::string_view bytes) {
  while (!bytes.empty()) {
    // With no open descriptor, this takes the same failure path as a real write error.
    const ssize_t n = fd_ ? ::write(fd_.get(), bytes.data(), bytes.size()) : (errno = EBADF, -1);
    if (n < 0) {
      if (errno == EINTR) continue;
      Log::capture().error("keystroke track write failed: {}", std::strerror(errno));
      lost_.fetch_add(1);
      return;
    }
    // A short write is continued from where it stopped; after an error the remainder is dropped
    // and counted as one loss, whatever its size.
    bytes.remove_prefix(static_cast<std::size_t>(n));
  }
}

void KeystrokeTrackWriter::close() {
  std::lock_guard guard(lock_);
  fd_.reset();
}

}  // namespace kovane::native
