#pragma once

// Sound streams opened ahead of a recording and handed to it when it starts. A sound server's sink
// renders as far ahead as its players ask (two seconds for many), and a stream that starts reading
// its monitor in the middle of such a stretch gets nothing of it: opened with the recording, its
// sound would begin that late. Opened while a countdown runs, it already flows when the first
// picture is taken. What comes before the recording takes a stream is not kept, but for the last
// moments, which may already hold the sound heard with the first picture (a monitor hands on its
// sound before it is heard).
//
// Streams not taken within `keep` of being asked for are closed: a countdown that was cancelled
// leaves nothing open.
//
// Threads: prepare() and take() from any thread; blocks arrive on each stream's own thread.

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "capture/Sources.h"

namespace kovane::native::capture {

class SoundStandby {
 public:
  // Opens a stream for a source name ("" = the default input); pinned keeps it to that source.
  using Opener = std::function<std::unique_ptr<AudioSource>(const std::string& source, bool pinned)>;
  struct Wanted {
    std::string source;
    bool pinned = false;
  };

  static SoundStandby& shared();

  SoundStandby(Opener opener, HostTime keep);
  ~SoundStandby();
  SoundStandby(const SoundStandby&) = delete;
  SoundStandby& operator=(const SoundStandby&) = delete;

  // Keeps a flowing stream of each wanted source (one already open stays, and is kept longer);
  // closes the others. A source that cannot be opened is left to the recording, which says why.
  void prepare(const std::vector<Wanted>& wanted);
  // The flowing stream of that source, when one is kept; started, it first hands on the last
  // moments it heard. None otherwise (the caller opens one of its own).
  std::unique_ptr<AudioSource> take(const std::string& source, bool pinned);
  // Closes every stream kept.
  void release();

 private:
  struct Kept;
  void closeExpired(std::stop_token stopping);

  const Opener opener_;
  const HostTime keep_;
  std::mutex preparing_;
  std::mutex lock_;  // guards the fields below
  std::condition_variable_any changed_;
  std::vector<std::unique_ptr<Kept>> kept_;
  std::uint64_t generation_ = 0;  // counts the streams kept, for the closer to look again
  std::jthread closer_;           // last: it runs against the fields above
};

// The streams a recording of these sounds reads: the default output's monitor and the microphone
// (the default input when none is named), as the recording opens them.
std::vector<SoundStandby::Wanted> recordingSounds(bool systemAudio, bool microphone,
                                                  const std::optional<std::string>& microphoneId);

}  // namespace kovane::native::capture
