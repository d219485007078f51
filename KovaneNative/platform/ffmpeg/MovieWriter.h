#pragma once

// Writes one movie file with FFmpeg: a video track (H.264 High, HEVC Main or ProRes 422, BT.709,
// no frame reordering) and any number of AAC tracks (48 kHz, stereo, 160 kbit/s), in MP4 or MOV;
// exports may also ask for ProRes 4444 with alpha, B-frames, a quality or a capped bit rate, PCM
// sound, or sound alone in an M4A file.
// It serves the capture engine and the export renderer alike and knows nothing of either.
//
// Calls are synchronous and belong to one thread at a time: each write encodes and muxes before
// it returns (sound encoded aside, MovieSettings::soundAside, reaches the file at the next call); a
// regular movie's packets go through the muxer's interleaving, so its sound lies beside the
// pictures of its time however long the video encoder holds them back. The file is created
// exclusively (an existing file is never overwritten) and only a writer that created it deletes it. A fragmented movie
// is cut at key frames and at least every 2 seconds of pictures, so a file whose writer never finished (a crash, a
// kill) still plays up to its last whole fragment; finishing it makes it a regular movie with the index up front, which
// every player reads right (the index written into room kept for it after the header, so the
// finish does not copy the movie). A picture reaches the file when the next one is written, which
// is what fixes its duration: an owner whose pictures may stop coming (a still screen) writes the
// last one again now and then.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "bridge/NativeError.h"
#include "bridge/SharedModels.h"
#include "platform/ffmpeg/MovieFrame.h"

namespace kovane::native::ffmpeg {

struct MovieSettings {
  std::filesystem::path path;
  ContainerFormat container = ContainerFormat::mp4;
  VideoCodec codec = VideoCodec::h264;
  int width = 0;  // even
  int height = 0;
  int fps = 30;
  std::optional<std::int64_t> bitrate;       // average bits a second; H.264 and HEVC only
  double keyframeIntervalSeconds = 2;        // at most this long between key frames; 2 when not above 0
  int audioTracks = 0;                       // AAC tracks after the video track, in order
  std::vector<std::string> audioTrackNames;  // their handler names, which say whose sound each is
  int audioInputRate = 48000;                // what writeAudio is given: interleaved 32-bit float
  int audioInputChannels = 2;
  bool fragmented = false;  // a fragment every 2 s; rewritten into a regular movie at finish
  // The video track's time scale tells the rate (frameGridRate): `ticksPerFrame` ticks a frame, so
  // a reader of a variable-rate movie still finds the rate it was made at. The frames of an export
  // that draws on them take one tick each; a capture's pictures, and those of an export that shows
  // them as recorded, keep their own times in kTicksPerCapturedFrame. A picture whose tick is not
  // later than the last one's is dropped.
  bool frameGrid = false;
  int ticksPerFrame = 1;
  std::string preset = "veryfast";  // H.264 and HEVC speed preset
  std::string tune;                 // H.264 and HEVC tuning ("zerolatency" for live capture); none when empty
  // H.264: the encoder's threads (with "zerolatency", each encodes a slice of every picture); 0
  // leaves the count to the encoder, which takes one a core.
  int threads = 0;

  // What exports ask for beyond a recording; the defaults write a recording.
  bool video = true;           // false: sound tracks only
  bool m4a = false;            // the MPEG-4 audio file type (".m4a"); sound only
  bool proresAlpha = false;    // ProRes: the 4444 profile, keeping the picture's alpha
  bool reorderFrames = false;  // H.264 and HEVC may use B-frames
  // Also a key frame whenever the interval has passed by the clock (a screen that rarely changes
  // still gets them); a constant-rate export leaves the count to the encoder.
  bool timedKeyframes = true;
  std::optional<int> quality;              // H.264 and HEVC constant rate factor, instead of a bit rate
  std::optional<std::int64_t> maxBitrate;  // H.264 and HEVC: the rate ceiling, bits a second...
  std::optional<std::int64_t> bufferBits;  // ...over a buffer of this many bits
  std::int64_t audioBitrate = 160000;      // AAC
  bool pcmAudio = false;                   // 24-bit PCM sound instead of AAC (MOV only)
  // AAC of sound the program mixed and limited to this magnitude: what a player decodes of it stays
  // at or below -0.1 dBFS (a stretch that would go over is encoded again turned down, see
  // CheckedAacEncoder).
  std::optional<float> checkDecodedPeaks;
  // Encode the sound on a thread of the writer's own, so that writeAudio only hands the samples
  // over and the caller's thread stays with the pictures; the file's bytes are the same.
  bool soundAside = false;
  // Write into the file already at `path` (a working file its owner publishes or deletes)
  // instead of creating one; the writer then never deletes it.
  bool existingFile = false;
};

class MovieWriter {
 public:
  // Creates the file and writes its header. EncoderInitializationFailed or
  // AudioInitializationFailed with the sentence of what could not be set up.
  static NativeResult<std::unique_ptr<MovieWriter>> open(const MovieSettings& settings);
  // The checks of open that need no file: the encoder exists and takes this size and container.
  static NativeStatus check(const MovieSettings& settings);
  ~MovieWriter();
  MovieWriter(const MovieWriter&) = delete;
  MovieWriter& operator=(const MovieWriter&) = delete;

  // The tick of the video track's time scale a picture at `micros` lands on; with the frame grid
  // off, the microsecond itself.
  static std::int64_t videoTicks(const MovieSettings& settings, std::int64_t micros);

  // The layout writeVideo takes without converting; BGRA frames of any size are converted too.
  PixelLayout videoLayout() const;

  // A picture at `micros` from the movie's start; times must increase. RecordingFailed with the
  // library's description when encoding or writing fails (a full disk among others).
  NativeStatus writeVideo(AVFrame* frame, std::int64_t micros, bool keyframe = false);
  // Interleaved samples of one track, the first at `micros`. Every track starts at 0: a block that
  // starts later than the samples so far reach leaves silence before it, however long the gap;
  // one that starts earlier loses its overlap, so each track keeps to the times it is given
  // within 20 ms.
  NativeStatus writeAudio(int track, const float* samples, int frames, std::int64_t micros);
  // Silence in a track up to `micros`, when its samples end earlier (a track nothing is heard on).
  NativeStatus padAudio(int track, std::int64_t micros);

  // Ends the video track at `endMicros` (not before its last picture), writes the index and, for a
  // fragmented movie, rewrites it into a regular one (a failed rewrite keeps the fragmented file
  // and is logged). RecordingFailed on failure.
  NativeStatus finish(std::int64_t endMicros);
  // After a write failed (a full disk): the file keeps the whole fragments the failure cut it back
  // to and becomes a regular movie whose pictures and sound end together, in place, so it takes no
  // more room. Closed either way; RecordingFailed when the movie stays fragmented.
  NativeStatus keepWritten();
  // Stops writing and deletes the file.
  void cancel();

  const std::filesystem::path& path() const;

 private:
  struct State;
  explicit MovieWriter(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// Makes a fragmented movie this writer finished regular with its index up front: in place, the
// index written into the room kept for it (IndexInPlace.h), or where that cannot be, by the copy
// below. RecordingFailed on failure; the original is then left as it was.
NativeStatus makeRegularMovie(const std::filesystem::path& path,
                              std::optional<std::int64_t> videoEndMicros = std::nullopt);

// Rewrites a fragmented movie in place into a regular one with its index up front (a stream copy
// through a temporary file beside it, renamed over it); the video track's last picture lasts to
// `videoEndMicros` when given. RecordingFailed on failure; the original is then left as it was.
NativeStatus rewriteAsRegularMovie(const std::filesystem::path& path,
                                   std::optional<std::int64_t> videoEndMicros = std::nullopt);

}  // namespace kovane::native::ffmpeg
