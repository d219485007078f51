#include "recorder/capture_tail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <optional>
#include <string_view>

#include "logging/log.h"
#include "shell/unique_fd.h"

namespace kovane::recorder {
namespace {

constexpr std::string_view kTarget = "kovane_capture_lib::recorder";

std::uint64_t big_endian(const std::uint8_t* p, int bytes) {
  std::uint64_t v = 0;
  for (int i = 0; i < bytes; ++i) v = (v << 8) | p[i];
  return v;
}

// One box: its type, where its body begins and where it ends.
struct Box {
  std::array<char, 4> type{};
  std::uint64_t body = 0;
  std::uint64_t end = 0;
  bool is(std::string_view name) const { return std::string_view(type.data(), type.size()) == name; }
};

// Reads box headers of one file. `fault` keeps the first error number of a read that failed.
class BoxReader {
 public:
  explicit BoxReader(int fd) : fd_(fd) {}

  // The box at `at` of those that end by `limit`; none when `limit` comes inside it.
  std::optional<Box> at(std::uint64_t at, std::uint64_t limit) {
    if (at > limit || limit - at < 8) return std::nullopt;
    const std::uint64_t left = limit - at;
    std::array<std::uint8_t, 16> head{};
    const std::size_t wanted = left < head.size() ? static_cast<std::size_t>(left) : head.size();
    if (::pread(fd_, head.data(), wanted, static_cast<off_t>(at)) != static_cast<ssize_t>(wanted)) {
      if (fault == 0) fault = errno != 0 ? errno : EIO;
      return std::nullopt;
    }
    std::uint64_t length = big_endian(head.data(), 4);
    std::uint64_t header = 8;
    if (length == 1) {
      if (wanted < 16) return std::nullopt;
      length = big_endian(head.data() + 8, 8);
      header = 16;
    } else if (length == 0) {
      length = left;  // the last box, up to the limit
    }
    if (length < header || length > left) return std::nullopt;
    Box box{.body = at + header, .end = at + length};
    std::copy_n(reinterpret_cast<const char*>(head.data() + 4), 4, box.type.begin());
    return box;
  }

  // Whether the box holds a box of that type.
  bool holds(const Box& outer, std::string_view type) {
    for (std::uint64_t at = outer.body; at < outer.end;) {
      const auto inner = this->at(at, outer.end);
      if (!inner) return false;
      if (inner->is(type)) return true;
      at = inner->end;
    }
    return false;
  }

  int fault = 0;

 private:
  int fd_;
};

}  // namespace

AppResult<std::uint64_t> cut_broken_tail(const std::filesystem::path& capture) {
  shell::UniqueFd fd(::open(capture.c_str(), O_RDWR | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
  if (!fd) return std::unexpected(app_error_from_errno(errno));
  struct stat facts {};
  if (::fstat(fd.get(), &facts) != 0) return std::unexpected(app_error_from_errno(errno));
  if (!S_ISREG(facts.st_mode)) return std::uint64_t{0};
  const auto size = static_cast<std::uint64_t>(facts.st_size);

  BoxReader boxes(fd.get());
  // Only a movie: its file type first, its index right after.
  const auto first = boxes.at(0, size);
  const auto index = first && first->is("ftyp") ? boxes.at(first->end, size) : std::nullopt;
  if (boxes.fault != 0) return std::unexpected(app_error_from_errno(boxes.fault));
  if (!index || !index->is("moov")) return std::uint64_t{0};
  // A movie with one index over all its data is never cut: its index counts on every byte. One
  // written in fragments says so in its first index.
  bool fragmented = boxes.holds(*index, "mvex");

  // Walks the boxes after the index. `whole` is where the last box ends after which no fragment
  // header waits for its data.
  std::uint64_t whole = index->end;
  bool waiting = false;  // a fragment header was read and its data has not come yet
  bool broken = false;
  for (std::uint64_t at = index->end; at < size;) {
    const auto box = boxes.at(at, size);
    if (!box) {
      broken = true;
      break;
    }
    if (box->is("moof")) {
      fragmented = true;
      waiting = true;
    } else if (box->is("mdat")) {
      waiting = false;
    }
    if (!waiting) whole = box->end;
    at = box->end;
  }
  if (boxes.fault != 0) return std::unexpected(app_error_from_errno(boxes.fault));
  if (!fragmented || !(broken || waiting)) return std::uint64_t{0};
  if (::ftruncate(fd.get(), static_cast<off_t>(whole)) != 0) return std::unexpected(app_error_from_errno(errno));
  (void)::fsync(fd.get());
  return size - whole;
}

runtime::Task<AppResult<native::MediaInfo>> probe_unfinished_capture(CoreRef core, std::filesystem::path capture) {
  if (auto cut = cut_broken_tail(capture); !cut) {
    log::warn(kTarget, "the broken end of an unfinished recording couldn't be cut off: {}", cut.error().display());
  } else if (*cut > 0) {
    log::info(kTarget, "cut {} bytes of a broken last fragment off an unfinished recording", *cut);
  }
  co_return co_await native::probe_media(core->native, capture.string());
}

}  // namespace kovane::recorder
