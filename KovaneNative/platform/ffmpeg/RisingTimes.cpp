#include "platform/ffmpeg/RisingTimes.h"

#include "platform/ffmpeg/Handles.h"

namespace kovane::native::ffmpeg {

RisingTimes::RisingTimes(unsigned streams) : last_(streams, AV_NOPTS_VALUE) {}

void RisingTimes::fit(AVPacket& packet) {
  if (packet.stream_index < 0 || static_cast<std::size_t>(packet.stream_index) >= last_.size()) return;
  std::int64_t& last = last_[static_cast<std::size_t>(packet.stream_index)];
  if (packet.dts == AV_NOPTS_VALUE) packet.dts = packet.pts;
  if (packet.dts == AV_NOPTS_VALUE) packet.dts = last == AV_NOPTS_VALUE ? 0 : last + 1;
  // Moved up to the time after the last one rather than shifting all that follows, so the
  // pictures after a step back stay where they belong against the sound. The showing time moves
  // only as far as it must: a reordered picture shown later keeps its time, which another picture
  // may be shown at the next tick after.
  if (last != AV_NOPTS_VALUE && packet.dts <= last) packet.dts = last + 1;
  if (packet.pts != AV_NOPTS_VALUE && packet.pts < packet.dts) packet.pts = packet.dts;
  last = packet.dts;
}

}  // namespace kovane::native::ffmpeg
