// Scrolling capture: grabs the source four times a second on a worker of its own and joins each
// grab to the picture as it arrives, behind a small panel that counts the grabs and offers Cancel
// and Done (both only tell the host). finish writes the joined picture; cancel drops it.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "bridge/BlockingHelpers.h"
#include "bridge/EventEmitter.h"
#include "bridge/Log.h"
#include "bridge/MainThread.h"
#include "bridge/PathChecks.h"
#include "panels/OverlayPanels.h"
#include "panels/PanelPlacement.h"
#include "panels/ScrollStitcher.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/Frozen.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/LargePages.h"
#include "platform/panels/PanelWindow.h"
#include "platform/panels/StitchedImageFile.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::contains;
using panels::maxX;
using panels::midX;
using panels::midY;
using panels::Point;
using panels::Size;

constexpr auto kInterval = std::chrono::milliseconds(250);
// As many grabs as two minutes of scrolling take; the picture itself is held to a gibibyte.
constexpr std::size_t kMostGrabs = 480;
constexpr std::size_t kMostBytes = std::size_t{1} << 30;

// The small panel with the count and the two buttons. Main thread only.
class ScrollControls {
 public:
  void show() {
    hide();
    if (!ensureStarted()) return;
    const panels::TextStyle button{13, false, false, 0};
    const double cancelWidth = measureText("Cancel", button).width + 24;
    const double doneWidth = measureText("Done", button).width + 24;
    const double counterWidth = measureText("Scroll through it…", panels::TextStyle{12, false, false, 0}).width + 8;
    const Size size{14 + counterWidth + 10 + cancelWidth + 10 + doneWidth + 14, 52};
    cancel_ = Rect{14 + counterWidth + 10, 10, cancelWidth, 32};
    done_ = Rect{maxX(cancel_) + 10, 10, doneWidth, 32};
    const auto all = screens();
    const auto screen = panels::screenForPointer(all, pointer());
    const Point origin = screen ? panels::scrollControlsOrigin(size, screen->visibleFrame) : Point{0, 0};

    PanelWindow::Handlers handlers;
    handlers.draw = [this](cairo_t* cr, Size s) { paint(cr, s); };
    handlers.press = [this](const PanelWindow::PointerEvent& e) {
      if (e.button != 1) return;
      if (contains(done_, e.position)) {
        EventEmitter::shared().emit(CapturePanelActionEvent{CapturePanelAction::scrollDone});
      } else if (contains(cancel_, e.position)) {
        EventEmitter::shared().emit(CapturePanelActionEvent{CapturePanelAction::scrollCancel});
      } else {
        // The panel can be dragged anywhere by its background.
        window_->beginMove(e);
      }
    };
    handlers.accessible = [this] {
      return std::vector<AccessibleControl>{{ATK_ROLE_PUSH_BUTTON, "Cancel", cancel_},
                                            {ATK_ROLE_PUSH_BUTTON, "Finish the scrolling capture", done_}};
    };
    window_ = std::make_unique<PanelWindow>(
        PanelWindow::Options{PanelWindow::Kind::floating, 3, "Scrolling capture controls", false, 14},
        Rect{origin.x, origin.y, size.width, size.height}, std::move(handlers));
    count_ = 0;
    window_->show();
  }

  void hide() { window_.reset(); }

  void setCount(std::size_t count) {
    count_ = count;
    if (window_) window_->redraw();
  }

 private:
  void paint(cairo_t* cr, Size size) {
    roundedRect(cr, Rect{0, 0, size.width, size.height}, 14);
    setColour(cr, Colour{0.13, 0.13, 0.14, 0.92});
    cairo_fill(cr);
    const std::string counter = count_ > 1 ? std::to_string(count_) + " frames" : "Scroll through it…";
    const panels::TextStyle label{12, false, false, 0};
    const Size text = measureText(counter, label);
    drawText(cr, counter, label, Point{14, (size.height - text.height) / 2}, white(0.6));
    const panels::TextStyle button{13, false, false, 0};
    roundedRect(cr, cancel_, 6);
    setColour(cr, white(0.14));
    cairo_fill(cr);
    drawTextCentred(cr, "Cancel", button, cancel_, white(0.95));
    roundedRect(cr, done_, 6);
    setColour(cr, kAccent);
    cairo_fill(cr);
    drawTextCentred(cr, "Done", button, done_, white(1));
  }

  std::unique_ptr<PanelWindow> window_;
  Rect cancel_;
  Rect done_;
  std::size_t count_ = 0;
};

ScrollControls& controls() {
  static auto* instance = new ScrollControls();
  return *instance;
}

// The running capture: its worker grabs and joins; finish and cancel stop it first. Start, finish
// and cancel come from any bridge thread and run one at a time under `operations_`, so the worker
// has one owner at a time. The picture, the counts and the last error are read and written under
// `lock_`.
class Session {
 public:
  void start(ScrollCaptureSession::FrameCapture capture) {
    std::lock_guard operation(operations_);
    stopWorker();
    onMain([] {
      controls().hide();
      return NativeResult<bool>(true);
    });
    {
      std::lock_guard guard(lock_);
      stitcher_.clear();
      grabs_ = 0;
      lastError_.reset();
      capture_ = std::move(capture);
    }
    // The first grab before the panel is on screen.
    grabOnce();
    onMain([] {
      controls().show();
      return NativeResult<bool>(true);
    });
    stop_ = false;
    worker_ = std::thread([this] { run(); });
  }

  NativeResult<ScreenshotResult> finish(const std::string& outputPath, ImageFormat format) {
    std::lock_guard operation(operations_);
    // Everything that can refuse is checked before anything stops: a refused finish leaves the
    // capture running with its picture.
    auto file = validatedFileURL(outputPath, "output_path");
    if (!file) return std::unexpected(file.error());
    if (auto checked = validateOutputURL(*file); !checked) return std::unexpected(checked.error());
    if (!canWrite(format)) return fail(ErrorCode::notSupported, "HEIC encoding is not supported on this computer");

    stopWorker();
    onMain([] {
      controls().hide();
      return NativeResult<bool>(true);
    });
    std::lock_guard guard(lock_);
    capture_ = nullptr;
    if (stitcher_.empty()) {
      if (lastError_) return std::unexpected(*lastError_);
      return fail(ErrorCode::invalidState, "Nothing was captured — scroll while the capture is running");
    }
    auto size = writeStitched(stitcher_, *file, format);
    // A failed write keeps the picture until the next finish, cancel or start.
    if (!size) return std::unexpected(size.error());
    ScreenshotResult result{file->string(), stitcher_.width(), stitcher_.height(), *size};
    stitcher_.clear();
    return result;
  }

  void cancel() {
    std::lock_guard operation(operations_);
    stopWorker();
    onMain([] {
      controls().hide();
      return NativeResult<bool>(true);
    });
    std::lock_guard guard(lock_);
    stitcher_.clear();
    capture_ = nullptr;
    lastError_.reset();
  }

 private:
  void run() {
    std::unique_lock wait(wakeLock_);
    while (!wake_.wait_for(wait, kInterval, [this] { return stop_.load(); })) {
      wait.unlock();
      grabOnce();
      wait.lock();
    }
  }

  void stopWorker() {
    {
      std::lock_guard guard(wakeLock_);
      stop_ = true;
    }
    wake_.notify_all();
    if (worker_.joinable()) worker_.join();
  }

  // One grab joined to the picture. A failed grab is dropped; its error is kept in case no grab
  // succeeds at all.
  void grabOnce() {
    ScrollCaptureSession::FrameCapture capture;
    {
      std::lock_guard guard(lock_);
      if (!capture_ || grabs_ >= kMostGrabs || stitcher_.bytes() >= kMostBytes) return;
      capture = capture_;
    }
    auto frame = capture();
    std::lock_guard guard(lock_);
    if (!frame) {
      lastError_ = frame.error();
      return;
    }
    stitcher_.add(viewOfCaptured(*frame));
    const std::size_t count = ++grabs_;
    MainThread::post([count] { controls().setCount(count); });
  }

  std::mutex operations_;
  std::mutex lock_;
  panels::ScrollStitcher stitcher_{&largePageBlock};
  std::size_t grabs_ = 0;
  std::optional<NativeError> lastError_;
  ScrollCaptureSession::FrameCapture capture_;

  std::mutex wakeLock_;
  std::condition_variable wake_;
  std::atomic<bool> stop_{false};
  std::thread worker_;
};

Session& session() {
  static auto* instance = new Session();
  return *instance;
}

}  // namespace

ScrollCaptureSession& ScrollCaptureSession::shared() {
  static auto* instance = new ScrollCaptureSession();
  return *instance;
}

NativeStatus ScrollCaptureSession::start(const CaptureSource&, FrameCapture capture) {
  session().start(std::move(capture));
  return {};
}

NativeResult<ScreenshotResult> ScrollCaptureSession::finish(const std::string& outputPath, ImageFormat format) {
  return session().finish(outputPath, format);
}

NativeStatus ScrollCaptureSession::cancel() {
  session().cancel();
  return {};
}

}  // namespace kovane::native
