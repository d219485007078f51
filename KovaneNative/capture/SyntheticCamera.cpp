/*
 * Stands in for a real camera: it parses a text such as "solid:#ff8000,size=640x480,fps=30" into
 * options and streams a picture of that one colour from its own thread. The options can also make
 * the stream stall, change size or report itself lost after a given time. The text comes from an
 * environment variable and is parsed once per process. The stream's mutex guards the loss reason,
 * which the frame thread writes and other threads read, and also serves the wait between frames.
 */
#include "capture/SyntheticCamera.h"

#include <charconv>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>
#include <vector>

#include "bridge/Log.h"

namespace kovane::native {
namespace {

template <class T>
bool number(std::string_view text, T& out) {
  // The whole text has to be used up: "30" passes, while "30x" and an empty text fail. With "30x"
  // the output has already been written, so callers drop it on false.
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
  return error == std::errc() && end == text.data() + text.size();
}

bool size(std::string_view text, int& width, int& height) {
  // Splits at the first x, so "640x480" gives 640 and 480. Both sides must lie between 2 and 4096.
  const auto x = text.find('x');
  return x != std::string_view::npos && number(text.substr(0, x), width) && number(text.substr(x + 1), height) &&
         width >= 2 && height >= 2 && width <= 4096 && height <= 4096;
}

bool seconds(std::string_view text, double& out) {
  return number(text, out) && out >= 0;
}

// Sends a solid picture `fps` times a second on its own thread.
class SyntheticStream final : public PictureStream {
 public:
  explicit SyntheticStream(SyntheticCameraOptions options) : options_(options) {}
  ~SyntheticStream() override { stop(); }

  bool start(FrameHandler handler) override {
    // A second start keeps the running thread and its first handler; the new handler is dropped.
    if (thread_.joinable()) return true;
    thread_ = std::jthread([this, handler = std::move(handler)](std::stop_token stop) {
      pthread_setname_np(pthread_self(), "synthetic-cam");
      run(stop, handler);
    });
    return true;
  }

  void stop() override {
    // Makes a repeated stop harmless, such as the destructor's after an explicit one. Joining
    // means the handler no longer runs on return, so it must not be called from within the
    // handler.
    if (!thread_.joinable()) return;
    thread_.request_stop();
    wake_.notify_all();
    thread_.join();
  }

  std::optional<std::string> lostReason() const override {
    std::lock_guard guard(lock_);
    return lost_;
  }
  bool connected() const override { return !lostReason(); }

 private:
  void run(const std::stop_token& stop, const FrameHandler& handler) {
    const auto begun = std::chrono::steady_clock::now();
    const auto interval = std::chrono::duration<double>(1.0 / std::max(options_.fps, 1));
    std::vector<std::uint8_t> pixels;
    int width = 0, height = 0;
    for (long n = 0; !stop.stop_requested(); ++n) {
      const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - begun).count();
      // Tested before a picture is sent, so a loss after 0 seconds delivers none.
      if (options_.loseAfter && elapsed >= *options_.loseAfter) {
        std::lock_guard guard(lock_);
        lost_ = "disconnected";
        return;
      }
      const bool resized = options_.resizeAfter && elapsed >= *options_.resizeAfter;
      const int w = resized ? options_.resizedWidth : options_.width;
      const int h = resized ? options_.resizedHeight : options_.height;
      // Width and height begin at 0, so the first pass fills the buffer; later passes refill it
      // only when the size changes.
      if (w != width || h != height) {
        width = w, height = h;
        // Reserving first leaves the padding allocated behind the pixels without counting it in
        // size(): 640x480 reports 1228800 bytes.
        pixels.reserve(static_cast<std::size_t>(width) * height * 4 + kRawPicturePadding);
        pixels.resize(static_cast<std::size_t>(width) * height * 4);
        for (std::size_t i = 0; i < pixels.size(); i += 4) {
          pixels[i] = options_.blue, pixels[i + 1] = options_.green, pixels[i + 2] = options_.red, pixels[i + 3] = 255;
        }
      }
      // A stalled stream sends pictures for its first second and then goes silent, while
      // connected() stays true unless a loss is also set.
      if (!options_.stall || elapsed < 1.0) {
        handler(RawPicture{RawPictureFormat::bgrx, pixels.data(), pixels.size(), width, height, width * 4},
                hostClockSeconds());
      }
      std::unique_lock guard(lock_);
      // Deadlines count from the beginning, so delays do not add up: at 30 fps the wait after
      // picture 29 ends at one second. The predicate is never true, so a stop request or the
      // deadline ends the wait.
      wake_.wait_until(guard, stop, begun + (n + 1) * interval, [] { return false; });
    }
  }

  const SyntheticCameraOptions options_;
  mutable std::mutex lock_;
  std::condition_variable_any wake_;
  std::optional<std::string> lost_;  // under lock_
  std::jthread thread_;
};

}  // namespace

std::optional<SyntheticCameraOptions> parseSyntheticCamera(std::string_view text) {
  constexpr std::string_view kSolid = "solid:#";
  if (!text.starts_with(kSolid)) return std::nullopt;
  text.remove_prefix(kSolid.size());
  SyntheticCameraOptions options;
  const auto comma = text.find(',');
  const std::string_view colour = text.substr(0, comma);
  unsigned rgb = 0;
  // The length is checked first, which keeps the six-character read in bounds. A character that is
  // not hexadecimal stops the parse early and leaves the pointer short of the end.
  if (colour.size() != 6 || std::from_chars(colour.data(), colour.data() + 6, rgb, 16).ptr != colour.data() + 6) {
    return std::nullopt;
  }
  // The casts keep the low eight bits: ff8000 gives red 255, green 128 and blue 0.
  options.red = static_cast<std::uint8_t>(rgb >> 16);
  options.green = static_cast<std::uint8_t>(rgb >> 8);
  options.blue = static_cast<std::uint8_t>(rgb);
  std::string_view rest = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
  // Takes one option per pass. A repeated option overrides the earlier one, a trailing comma is
  // accepted, and an empty option between two commas is refused as unknown.
  while (!rest.empty()) {
    const auto next = rest.find(',');
    const std::string_view option = rest.substr(0, next);
    rest = next == std::string_view::npos ? std::string_view() : rest.substr(next + 1);
    const auto eq = option.find('=');
    const std::string_view key = option.substr(0, eq);
    const std::string_view value = eq == std::string_view::npos ? std::string_view() : option.substr(eq + 1);
    if (key == "stall" && eq == std::string_view::npos) {
      options.stall = true;
    } else if (key == "size") {
      if (!size(value, options.width, options.height)) return std::nullopt;
    } else if (key == "fps") {
      if (!number(value, options.fps) || options.fps < 1 || options.fps > 240) return std::nullopt;
    } else if (key == "lose_after") {
      double s = 0;
      if (!seconds(value, s)) return std::nullopt;
      options.loseAfter = s;
    } else if (key == "resize_after") {
      // The value is a time and a size: "3:1280x720" switches to 1280x720 after three seconds.
      const auto colon = value.find(':');
      double s = 0;
      if (colon == std::string_view::npos || !seconds(value.substr(0, colon), s) ||
          !size(value.substr(colon + 1), options.resizedWidth, options.resizedHeight)) {
        return std::nullopt;
      }
      options.resizeAfter = s;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

const std::optional<SyntheticCameraOptions>& syntheticCamera() {
  // Initialised once, even with several threads calling, so later changes to the variable have no
  // effect and the warning is logged a single time.
  static const std::optional<SyntheticCameraOptions> options = [] {
    const char* text = std::getenv("KOVANE_FAKE_CAMERA");
    if (text == nullptr || *text == '\0') return std::optional<SyntheticCameraOptions>();
    auto parsed = parseSyntheticCamera(text);
    if (parsed) {
      Log::capture().warning("KOVANE_FAKE_CAMERA is set: the only camera is a synthetic one ({})", text);
    } else {
      Log::capture().warning("KOVANE_FAKE_CAMERA is not understood and is ignored: {}", text);
    }
    return parsed;
  }();
  return options;
}

std::unique_ptr<PictureStream> makeSyntheticStream(const SyntheticCameraOptions& options) {
  return std::make_unique<SyntheticStream>(options);
}

}  // namespace kovane::native
