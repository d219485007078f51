#pragma once

// Writes an export source into a movie or an M4A file at the job's working path with the movie
// writer: the frames at the settings' size, the sound mixed into one track (every sample of it
// through the soft limiter when `limit` is set or there is more than one sound, so the sum never
// clips), progress at most four times a second and never above 0.99 (the job's ending sends 1), the
// job's cancel honoured before every frame.

#include "bridge/NativeError.h"
#include "export/ExportJob.h"
#include "platform/ffmpeg/MovieWriter.h"
#include "render/ExportSource.h"

namespace kovane::native {

NativeStatus writeMovie(ExportJob& job, const render::ExportSource& source, ffmpeg::MovieSettings settings, bool limit);

// Reports a job's progress: never backwards, at most every quarter of a second (unless `now`, for
// the end of a stage), at most 0.99.
class ProgressReporter {
 public:
  explicit ProgressReporter(const ExportJob& job) : job_(job) {}
  void report(double fraction, bool now = false);

 private:
  const ExportJob& job_;
  double last_ = -1;
  double lastAt_ = -1;
};

}  // namespace kovane::native
