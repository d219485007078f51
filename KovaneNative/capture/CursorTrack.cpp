/*
 * Turns pointer samples into compact JSON lines, gets them to disk in blocks and reads such lines
 * back. A writer comes from create, gathers appended lines in a buffer under its lock and writes
 * them out once the buffer is large or its first line is old. No timer runs: the age is looked at
 * only when something is appended, and close writes the rest. The free functions supply values for
 * a sample: the position as fractions and the names of buttons and shapes.
 */
#include "capture/CursorTrack.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <unordered_map>

#include <nlohmann/json.hpp>

#include "bridge/JsonCoding.h"
#include "bridge/Log.h"
#include "bridge/TrackNumber.h"

namespace kovane::native::capture {
namespace {

// Backslashes doubled first, then quotes escaped; nothing else is touched.
std::string trackString(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    // Each character is looked at once, so a backslash added here is not itself escaped again: a
    // quote becomes exactly two characters, backslash and quote.
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '"') {
      out += "\\\"";
    } else {
      out += c;
    }
  }
  out += '"';
  return out;
}

}  // namespace

// The line is joined by hand, which fixes the order of the keys. An empty optional leaves its key
// out instead of writing null.
std::string CursorSample::jsonLine() const {
  std::string line = "{\"t\":" + formatTrackNumber(t) + ",\"x\":" + formatTrackNumber(x) +
                     ",\"y\":" + formatTrackNumber(y) + ",\"c\":" + trackString(cursor);
  if (size) line += ",\"s\":" + formatTrackNumber(*size);
  if (down) line += ",\"down\":" + trackString(*down);
  if (up) line += ",\"up\":" + trackString(*up);
  line += '}';
  return line;
}

std::optional<CursorSample> CursorSample::fromLine(std::string_view line) {
  const auto parsed = parseJson(line);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const Json& value = *parsed;
  for (const char* key : {"t", "x", "y"}) {
    // On a const Json, operator[] must not be used with a missing key, so contains has to be asked
    // first.
    if (!value.contains(key) || !value[key].is_number()) return std::nullopt;
  }
  CursorSample sample;
  sample.t = value["t"].get<double>();
  sample.x = value["x"].get<double>();
  sample.y = value["y"].get<double>();
  // An optional key of the wrong type is treated like a missing one: the field keeps its default
  // and the line still counts.
  if (value.contains("c") && value["c"].is_string()) sample.cursor = value["c"].get<std::string>();
  if (value.contains("down") && value["down"].is_string()) sample.down = value["down"].get<std::string>();
  if (value.contains("up") && value["up"].is_string()) sample.up = value["up"].get<std::string>();
  if (value.contains("s") && value["s"].is_number()) sample.size = value["s"].get<double>();
  return sample;
}

NativeResult<std::unique_ptr<CursorTrackWriter>> CursorTrackWriter::create(const std::filesystem::path& url) {
  // A track that is there already is appended to; a new one is made private to this user. A link
  // in its place is never followed.
  int fd = ::open(url.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW);
  // Only a missing file leads to the second open. A link in its place fails with another error and
  // is reported below. O_EXCL makes the second open fail if a file has appeared between the two
  // calls.
  if (fd < 0 && errno == ENOENT) {
    fd = ::open(url.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0) return fail(ErrorCode::exportFailed, "Could not create the cursor track file");
  }
  if (fd < 0) {
    return fail(ErrorCode::ioError, "The cursor track file could not be opened: " + std::string(std::strerror(errno)));
  }
  // The constructor is private, out of reach of make_unique. From here the writer owns fd and
  // closes it.
  return std::unique_ptr<CursorTrackWriter>(new CursorTrackWriter(fd));
}

CursorTrackWriter::CursorTrackWriter(int fd) : fd_(fd) {}

CursorTrackWriter::~CursorTrackWriter() {
  close();
}

void CursorTrackWriter::append(std::string_view lines) {
  std::lock_guard guard(lock_);
  // After close, lines are dropped silently.
  if (fd_ < 0) return;
  const auto now = std::chrono::steady_clock::now();
  // The age counts from the first line in an empty buffer; later lines must not renew it, or
  // steady appending would keep putting the write off.
  if (buffer_.empty()) oldest_ = now;
  buffer_ += lines;
  // The new line is added before the size is checked, so blocks can exceed the threshold: 16300
  // bytes plus a line of 100 are written as 16400.
  if (buffer_.size() >= kFlushThreshold || now - oldest_ >= kLongestWait) flushLocked();
}

// The caller holds lock_ and has checked that fd_ is open. A short write goes on where it stopped:
// if 10000 of 16400 bytes were taken, the next call offers the remaining 6400.
void CursorTrackWriter::flushLocked() {
  std::size_t done = 0;
  while (done < buffer_.size()) {
    const ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
    if (n < 0 && errno == EINTR) continue;
    // Zero counts as a failure too, so the loop cannot spin without progress.
    if (n <= 0) {
      Log::capture().error("cursor track write failed: {}", std::strerror(errno));
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  // Cleared after a failure as well, so a full disk doesn't make the buffer grow; bytes written
  // before the error stay in the file.
  buffer_.clear();
}

void CursorTrackWriter::close() {
  std::lock_guard guard(lock_);
  if (fd_ < 0) return;
  if (!buffer_.empty()) flushLocked();
  ::close(fd_);
  // Makes a second close, such as the destructor's, return early instead of closing a descriptor
  // number that may since belong to something else.
  fd_ = -1;
}

std::optional<std::pair<double, double>> normalizedCursorPosition(std::pair<double, double> point, double areaX,
                                                                  double areaY, double areaWidth, double areaHeight) {
  // The negated comparisons reject NaN along with zero and negative sizes, before the divisions.
  if (!(areaWidth > 0) || !(areaHeight > 0)) return std::nullopt;
  const double nx = (point.first - areaX) / areaWidth;
  const double ny = (point.second - areaY) / areaHeight;
  if (nx < 0 || nx > 1 || ny < 0 || ny > 1) return std::nullopt;
  // Turns the upward axis into a downward one: in an area at (100, 200) of 800 by 600, the point
  // (300, 650) gives nx 0.25 and ny 0.75, so the result is (0.25, 0.25).
  return std::make_pair(nx, 1 - ny);
}

// Gives one name even for several buttons: 1 and 2 together are "left", 4 alone is "other". Zero
// gives none, which keeps the key out of the line.
std::optional<std::string> buttonName(std::uint32_t buttons) {
  if ((buttons & 1u) != 0) return "left";
  if ((buttons & 2u) != 0) return "right";
  if (buttons != 0) return "other";
  return std::nullopt;
}

std::string shapeNameForCursor(std::string_view themeName) {
  // Built once, on first use. The views point at string literals, which live as long as the
  // program. The lookup is exact, so case matters.
  static const std::unordered_map<std::string_view, std::string_view> shapes{
      {"xterm", "ibeam"},
      {"text", "ibeam"},
      {"ibeam", "ibeam"},
      {"vertical-text", "ibeam"},
      {"hand", "pointing"},
      {"hand1", "pointing"},
      {"hand2", "pointing"},
      {"pointer", "pointing"},
      {"pointing_hand", "pointing"},
      {"openhand", "open-hand"},
      {"grab", "open-hand"},
      {"closedhand", "closed-hand"},
      {"grabbing", "closed-hand"},
      {"crosshair", "crosshair"},
      {"cross", "crosshair"},
      {"tcross", "crosshair"},
      {"sb_h_double_arrow", "resize-h"},
      {"h_double_arrow", "resize-h"},
      {"ew-resize", "resize-h"},
      {"col-resize", "resize-h"},
      {"e-resize", "resize-h"},
      {"w-resize", "resize-h"},
      {"left_side", "resize-h"},
      {"right_side", "resize-h"},
      {"size_hor", "resize-h"},
      {"sb_v_double_arrow", "resize-v"},
      {"v_double_arrow", "resize-v"},
      {"ns-resize", "resize-v"},
      {"row-resize", "resize-v"},
      {"n-resize", "resize-v"},
      {"s-resize", "resize-v"},
      {"top_side", "resize-v"},
      {"bottom_side", "resize-v"},
      {"size_ver", "resize-v"},
      {"not-allowed", "not-allowed"},
      {"crossed_circle", "not-allowed"},
      {"forbidden", "not-allowed"},
      {"no-drop", "not-allowed"},
      {"circle", "not-allowed"},
      {"copy", "drag-copy"},
      {"dnd-copy", "drag-copy"},
      {"alias", "drag-link"},
      {"link", "drag-link"},
      {"dnd-link", "drag-link"},
      {"context-menu", "context-menu"},
      {"pirate", "disappearing"},
  };
  if (auto it = shapes.find(themeName); it != shapes.end()) return std::string(it->second);
  return "arrow";
}

}  // namespace kovane::native::capture
