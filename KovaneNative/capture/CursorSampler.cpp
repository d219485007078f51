#include "capture/CursorSampler.h"

#include <algorithm>

#include "capture/CursorTrack.h"

namespace kovane::native::capture {
namespace {

// The shape is asked of the desktop at most this often (it changes with what lies under the
// pointer, which a person cannot follow faster).
constexpr HostTime kShapeInterval = kNanosPerSecond / 20;
// The buttons a track line names: left, right and any other (the wheel is not a button here).
constexpr std::uint32_t kTrackButtons = 1u | 2u | 4u;

}  // namespace

CursorSampler::CursorSampler(std::unique_ptr<CursorTrackWriter> writer, std::filesystem::path path,
                             std::unique_ptr<PointerProbe> probe, GlobalSpace space)
    : writer_(std::move(writer)), path_(std::move(path)), probe_(std::move(probe)), space_(space) {}

CursorSampler::~CursorSampler() {
  close(false);
}

std::optional<CursorSampler::Place> CursorSampler::place(const PointerReading& reading, const PixelArea& area) const {
  const x11::PixelRect pixels{area.x, area.y, area.width, area.height};
  if (pixels.empty()) return std::nullopt;
  const Rect rect = space_.bottomLeft(pixels);
  const auto position =
      normalizedCursorPosition(space_.bottomLeftPoint(reading.x, reading.y), rect.x, rect.y, rect.width, rect.height);
  if (!position) return std::nullopt;
  return Place{position->first, position->second, static_cast<double>(area.height)};
}

void CursorSampler::refreshShape(HostTime now) {
  if (shapeRead_ != 0 && now - shapeRead_ < kShapeInterval) return;
  shapeRead_ = now;
  std::tie(shape_, shapeHeight_) = probe_->shape();
}

void CursorSampler::write(double t, const Place& at, std::uint32_t down, std::uint32_t up) {
  if (!writer_) return;
  CursorSample line;
  line.t = std::max(t, lastT_);
  lastT_ = line.t;
  line.x = at.x;
  line.y = at.y;
  line.cursor = shape_;
  if (shapeHeight_ > 0 && at.areaHeight > 0) line.size = shapeHeight_ / at.areaHeight;
  line.down = buttonName(down);
  line.up = buttonName(up);
  writer_->append(line.jsonLine() + "\n");
}

void CursorSampler::sample(HostTime t, HostTime origin, const PixelArea& area) {
  if (!probe_ || t < origin) return;
  const auto reading = probe_->position();
  if (!reading) return;
  // Outside the area nothing is written and the buttons are not followed.
  const auto at = place(*reading, area);
  if (!at) return;
  refreshShape(hostNow());
  const std::uint32_t held = reading->buttons & kTrackButtons;
  const std::uint32_t down = held & ~buttons_;
  const std::uint32_t up = buttons_ & ~held;
  buttons_ = held;
  write(seconds(t - origin), *at, down, up);
}

void CursorSampler::close(bool removeFile) {
  if (!writer_) return;
  writer_->close();
  writer_.reset();
  if (removeFile) {
    std::error_code ec;
    std::filesystem::remove(path_, ec);
  }
}

}  // namespace kovane::native::capture
