#pragma once

// What an export writes: the picture and the sound of one composed timeline, a single recording
// with its edits or a project's clips and stills. Composed once; the sources it opens run their
// own threads.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "bridge/NativeError.h"
#include "render/FrameSource.h"
#include "render/SoundSources.h"

namespace kovane::native::render {

class ExportSource {
 public:
  virtual ~ExportSource() = default;

  // The picture's size before any export preset scales it; 0 without a picture.
  virtual int renderWidth() const = 0;
  virtual int renderHeight() const = 0;
  virtual bool hasPicture() const { return renderWidth() > 0 && renderHeight() > 0; }
  // Whether the picture keeps transparent parts (a transparent frame background).
  virtual bool hasAlpha() const = 0;
  // Output frames per second, 1 to 240.
  virtual int frameRate() const = 0;
  virtual std::int64_t durationTicks() const = 0;
  double durationSeconds() const;
  // Some part plays at another speed than recorded.
  virtual bool changesSpeed() const = 0;
  // Whether the edits draw on the pictures; when they do not, every picture shows as it was
  // recorded and a frame that only holds the one before shows nothing new.
  virtual bool drawsOnPictures() const { return true; }
  // Where a source that does not draw on its pictures shows each recorded picture, in output
  // seconds (FrameSource's clock takes them beside the rate's frames); empty when it draws.
  virtual NativeResult<std::vector<double>> recordedPictureTimes() const { return std::vector<double>(); }
  virtual std::vector<std::string> warnings() const = 0;

  // Every frame at the source's rate unless the options list times; none without a picture.
  virtual std::unique_ptr<FrameSource> frames(FrameSource::Options options) const = 0;
  // One source per sound track, then the music; empty when nothing sounds.
  virtual std::vector<std::unique_ptr<SoundSource>> openSound() const = 0;
};

}  // namespace kovane::native::render
