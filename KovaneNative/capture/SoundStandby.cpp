#include "capture/SoundStandby.h"

#include <algorithm>
#include <chrono>
#include <deque>

#include "bridge/Log.h"
#include "platform/pulse/PulseRecorder.h"

namespace kovane::native::capture {
namespace {

// The last moments a kept stream heard, handed on when a recording takes it.
constexpr std::int64_t kRecentFrames = 48000 / 2;
// How long a stream asked for waits to be taken: a countdown's few seconds and the recorder's
// setup, with room for a loaded machine.
constexpr HostTime kKeep = 20 * kNanosPerSecond;

// Between a stream and whoever has it: nobody while it is kept (what it hears is held for a
// moment, then let go), the recording once it is taken.
class Relay {
 public:
  void block(const AudioBlock& block) {
    std::lock_guard guard(lock_);
    if (onBlock_) {
      onBlock_(block);
      return;
    }
    recent_.push_back({block.time, {block.samples, block.samples + static_cast<std::ptrdiff_t>(block.frames) * 2}});
    recentFrames_ += block.frames;
    while (recentFrames_ - static_cast<std::int64_t>(recent_.front().samples.size() / 2) >= kRecentFrames) {
      recentFrames_ -= static_cast<std::int64_t>(recent_.front().samples.size() / 2);
      recent_.pop_front();
    }
  }
  void stopped(const SourceStop& stop) {
    std::lock_guard guard(lock_);
    ended_ = true;
    if (onStop_) onStop_(stop);
  }
  bool ended() {
    std::lock_guard guard(lock_);
    return ended_;
  }
  // The held moments first, then each block as it comes.
  void attach(AudioSource::BlockHandler onBlock, AudioSource::StopHandler onStop) {
    std::lock_guard guard(lock_);
    for (const auto& held : recent_) {
      onBlock({held.samples.data(), static_cast<int>(held.samples.size() / 2), held.time});
    }
    recent_.clear();
    recentFrames_ = 0;
    onBlock_ = std::move(onBlock);
    onStop_ = std::move(onStop);
  }
  // Returns once no handler runs.
  void detach() {
    std::lock_guard guard(lock_);
    onBlock_ = nullptr;
    onStop_ = nullptr;
  }

 private:
  struct Held {
    HostTime time;
    std::vector<float> samples;
  };
  std::mutex lock_;
  AudioSource::BlockHandler onBlock_;
  AudioSource::StopHandler onStop_;
  bool ended_ = false;
  std::deque<Held> recent_;
  std::int64_t recentFrames_ = 0;
};

// A kept stream as its taker sees it: started, it is the taker's; stopped, it is closed.
class Taken final : public AudioSource {
 public:
  Taken(std::unique_ptr<AudioSource> stream, std::shared_ptr<Relay> relay)
      : stream_(std::move(stream)), relay_(std::move(relay)) {}
  ~Taken() override { stop(); }
  NativeStatus start(BlockHandler onBlock, StopHandler onStop) override {
    if (!stream_) return fail(ErrorCode::audioInitializationFailed, "the sound source was closed");
    relay_->attach(std::move(onBlock), std::move(onStop));
    return {};
  }
  void stop() override {
    if (!stream_) return;
    // Let go first: the stream's thread may be waiting to hand on a block.
    relay_->detach();
    stream_->stop();
    stream_.reset();
  }

 private:
  std::unique_ptr<AudioSource> stream_;
  std::shared_ptr<Relay> relay_;
};

}  // namespace

std::vector<SoundStandby::Wanted> recordingSounds(bool systemAudio, bool microphone,
                                                  const std::optional<std::string>& microphoneId) {
  std::vector<SoundStandby::Wanted> wanted;
  if (systemAudio) wanted.push_back({pulse::kDefaultMonitor, false});
  if (microphone) wanted.push_back({microphoneId.value_or(""), microphoneId.has_value()});
  return wanted;
}

struct SoundStandby::Kept {
  Wanted wanted;
  std::unique_ptr<AudioSource> stream;
  std::shared_ptr<Relay> relay;
  HostTime until = 0;
};

SoundStandby& SoundStandby::shared() {
  static SoundStandby* standby = new SoundStandby(
      [](const std::string& source, bool pinned) {
        return pulse::makeRecorder({source, pinned, "kovane capture standby"});
      },
      kKeep);
  return *standby;
}

SoundStandby::SoundStandby(Opener opener, HostTime keep)
    : opener_(std::move(opener)), keep_(keep), closer_([this](std::stop_token stopping) { closeExpired(stopping); }) {}

SoundStandby::~SoundStandby() {
  closer_.request_stop();
  closer_.join();
  release();
}

void SoundStandby::prepare(const std::vector<Wanted>& wanted) {
  // One at a time, so that two asking at once do not open the same source twice.
  std::lock_guard preparing(preparing_);
  const auto same = [](const Wanted& a, const Wanted& b) { return a.source == b.source && a.pinned == b.pinned; };
  std::vector<std::unique_ptr<Kept>> closing;
  std::vector<Wanted> opening;
  {
    std::lock_guard guard(lock_);
    const HostTime until = hostNow() + keep_;
    for (auto& kept : kept_) {
      const bool asked =
          std::any_of(wanted.begin(), wanted.end(), [&](const Wanted& w) { return same(w, kept->wanted); });
      if (!asked || kept->relay->ended()) closing.push_back(std::move(kept));
    }
    std::erase(kept_, nullptr);
    for (const auto& w : wanted) {
      const bool open =
          std::any_of(kept_.begin(), kept_.end(), [&](const auto& kept) { return same(w, kept->wanted); });
      if (open) {
        for (auto& kept : kept_) {
          if (same(w, kept->wanted)) kept->until = until;
        }
      } else if (std::none_of(opening.begin(), opening.end(), [&](const Wanted& o) { return same(w, o); })) {
        opening.push_back(w);
      }
    }
  }
  for (auto& kept : closing) kept->stream->stop();
  // Opened outside the lock: a sound server takes some milliseconds to answer.
  for (const auto& w : opening) {
    auto kept = std::make_unique<Kept>();
    kept->wanted = w;
    kept->relay = std::make_shared<Relay>();
    kept->stream = opener_(w.source, w.pinned);
    if (!kept->stream) continue;
    auto relay = kept->relay;
    auto started = kept->stream->start([relay](const AudioBlock& block) { relay->block(block); },
                                       [relay](const SourceStop& stop) { relay->stopped(stop); });
    if (!started) {
      Log::capture().info("a sound stream could not be opened ahead of the recording: {}", started.error().message);
      kept->stream->stop();
      continue;
    }
    std::lock_guard guard(lock_);
    kept->until = hostNow() + keep_;
    kept_.push_back(std::move(kept));
    ++generation_;
  }
  changed_.notify_all();
}

std::unique_ptr<AudioSource> SoundStandby::take(const std::string& source, bool pinned) {
  std::unique_ptr<Kept> found;
  {
    std::lock_guard guard(lock_);
    for (auto& kept : kept_) {
      if (kept->wanted.source != source || kept->wanted.pinned != pinned) continue;
      found = std::move(kept);
      break;
    }
    std::erase(kept_, nullptr);
  }
  changed_.notify_all();
  if (!found) return nullptr;
  if (found->relay->ended()) {
    found->stream->stop();
    return nullptr;
  }
  return std::make_unique<Taken>(std::move(found->stream), std::move(found->relay));
}

void SoundStandby::release() {
  std::vector<std::unique_ptr<Kept>> closing;
  {
    std::lock_guard guard(lock_);
    closing.swap(kept_);
  }
  for (auto& kept : closing) kept->stream->stop();
}

void SoundStandby::closeExpired(std::stop_token stopping) {
  std::unique_lock guard(lock_);
  while (!stopping.stop_requested()) {
    const HostTime now = hostNow();
    std::vector<std::unique_ptr<Kept>> closing;
    HostTime next = now + keep_;
    for (auto& kept : kept_) {
      if (kept->until <= now) {
        closing.push_back(std::move(kept));
      } else {
        next = std::min(next, kept->until);
      }
    }
    std::erase(kept_, nullptr);
    if (!closing.empty()) {
      guard.unlock();
      for (auto& kept : closing) kept->stream->stop();
      guard.lock();
      continue;
    }
    const auto seen = generation_;
    changed_.wait_for(guard, stopping, std::chrono::nanoseconds(next - now), [&] { return generation_ != seen; });
  }
}

}  // namespace kovane::native::capture
