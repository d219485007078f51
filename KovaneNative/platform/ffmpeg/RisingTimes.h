#pragma once

// Decode times that rise, as a muxer demands of every stream. A capture whose fragments disagree
// about time (a fragment that starts before the previous one ended) reads back with times that
// step back; copied as they are, the muxer refuses the whole file.

#include <cstdint>
#include <vector>

struct AVPacket;

namespace kovane::native::ffmpeg {

// Owned by one writer; times in each output stream's own time base.
class RisingTimes {
 public:
  explicit RisingTimes(unsigned streams);

  // Moves a packet whose decode time does not come after its stream's last one to just after it
  // (its presentation time too where it would come before), and fills a missing decode time from
  // the presentation time.
  void fit(AVPacket& packet);

 private:
  std::vector<std::int64_t> last_;
};

}  // namespace kovane::native::ffmpeg
