/*
 * Streams a UTF-8 text file to a callback line by line without holding it whole. Each block is
 * checked as UTF-8 and then split at newlines: a line inside one block is handed out as a view of
 * it, and one that crosses blocks is gathered in a buffer first. Both are reused, so a view holds
 * only during the callback. An error can follow lines already handed out, so the returned status
 * decides whether the file was read to its end.
 */
#include "filesystem/line_reader.h"

#include <cerrno>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "shell/unique_fd.h"

namespace kovane::filesystem {
namespace {

constexpr std::size_t kBlock = 1 << 16;

AppError io_failure(std::string_view kind) {
  return AppError::make(AppErrorCode::Io, "A file operation failed (" + std::string(kind) + ").");
}

// UTF-8 checked block by block, a character split across two blocks included.
class Utf8Check {
 public:
  // State carries over between calls: if E2 82 AC is split after 82, need_ stays 1 and the next
  // block's AC completes the character.
  bool feed(std::string_view bytes) {
    for (const char byte : bytes) {
      const auto c = static_cast<unsigned char>(byte);
      if (need_ == 0) {
        if (c < 0x80) continue;
        if (!lead(c)) return false;
        continue;
      }
      if (c < low_ || c > high_) return false;
      // Only the first byte after the lead can have a narrowed range; later ones take 80 to BF.
      low_ = 0x80;
      high_ = 0xBF;
      --need_;
    }
    return true;
  }
  bool complete() const { return need_ == 0; }

 private:
  bool lead(unsigned char c) {
    // C0 and C1 could only begin overlong forms, and 80 to BF only continue a character, so none
    // of them may lead.
    if (c >= 0xC2 && c <= 0xDF) {
      need_ = 1;
    } else if (c >= 0xE0 && c <= 0xEF) {
      need_ = 2;
      if (c == 0xE0) low_ = 0xA0;   // no overlong forms
      if (c == 0xED) high_ = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      need_ = 3;
      if (c == 0xF0) low_ = 0x90;
      if (c == 0xF4) high_ = 0x8F;  // nothing above U+10FFFF
    } else {
      return false;
    }
    return true;
  }

  int need_ = 0;
  unsigned char low_ = 0x80;
  unsigned char high_ = 0xBF;
};

}  // namespace

AppStatus for_each_line(const std::filesystem::path& path, const std::function<void(std::string_view)>& line) {
  // O_NONBLOCK: opening a FIFO put where the track was must not wait for a writer.
  shell::UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
  if (!fd) return std::unexpected(app_error_from_errno(errno));
  struct stat info {};
  if (::fstat(fd.get(), &info) != 0) return std::unexpected(app_error_from_errno(errno));
  // Asked of the open descriptor, so the answer concerns the file being read even if the name is
  // replaced meanwhile.
  if (!S_ISREG(info.st_mode)) return std::unexpected(io_failure("not a regular file"));

  Utf8Check utf8;
  std::vector<char> block(kBlock);
  std::string pending;    // the start of a line that runs past the block
  bool overlong = false;  // the current line passed kMaxTrackLine: skipped to its end
  const auto hand_out = [&](std::string_view text) {
    // Drops one carriage return, so CRLF and LF files give the same lines.
    if (!text.empty() && text.back() == '\r') text.remove_suffix(1);
    line(text);
  };
  while (true) {
    const ssize_t got = ::read(fd.get(), block.data(), block.size());
    if (got < 0) {
      if (errno == EINTR) continue;
      return std::unexpected(app_error_from_errno(errno));
    }
    if (got == 0) break;
    std::string_view rest(block.data(), static_cast<std::size_t>(got));
    if (!utf8.feed(rest)) return std::unexpected(io_failure("stream did not contain valid UTF-8"));
    while (!rest.empty()) {
      const auto newline = rest.find('\n');
      const std::string_view piece = rest.substr(0, newline);
      // A line of exactly kMaxTrackLine bytes still passes, a carriage return at its end counted
      // in.
      if (!overlong && pending.size() + piece.size() > kMaxTrackLine) {
        overlong = true;
        pending.clear();
      }
      if (newline == std::string_view::npos) {
        if (!overlong) pending.append(piece);
        break;
      }
      if (!overlong) {
        if (pending.empty()) {
          hand_out(piece);
        } else {
          pending.append(piece);
          hand_out(pending);
          pending.clear();
        }
      }
      // The newline ends a skipped line too, so the next one starts afresh.
      overlong = false;
      rest.remove_prefix(newline + 1);
    }
  }
  // A file that stops inside a character passes every feed and is caught only here.
  if (!utf8.complete()) return std::unexpected(io_failure("stream did not contain valid UTF-8"));
  // Hands out a last line without a newline; a file that ends in one gives no extra empty line.
  if (!overlong && !pending.empty()) hand_out(pending);
  return {};
}

}  // namespace kovane::filesystem
