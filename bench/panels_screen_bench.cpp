// The area selection on screen, as a user drags it: an X server of its own at 3840x2160, the
// native driver's area selection over the frozen desktop with the loupe on, and drags made with
// XTest at 60 Hz. Between steps the screen is read back where the selection's corner handle
// stands for each step: the time from a step until it (or a newer one) is on screen, and how far
// behind the newest step the screen was whenever the next step came. Prints a table; asserts
// nothing.
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr auto kFrame = std::chrono::microseconds(16667);

double millisecondsBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

pid_t spawn(const std::vector<std::string>& args, int in, int keep) {
  const pid_t child = fork();
  if (child != 0) return child;
  const int null = open("/dev/null", O_RDWR);
  dup2(in >= 0 ? in : null, 0);
  dup2(null, 1);
  dup2(null, 2);
  if (keep >= 0) fcntl(keep, F_SETFD, 0);
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  execvp(argv[0], argv.data());
  _exit(127);
}

void end(pid_t child) {
  kill(child, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(child, nullptr, WNOHANG) == child) return;
    std::this_thread::sleep_for(100ms);
  }
  kill(child, SIGKILL);
  waitpid(child, nullptr, 0);
}

// An X server of our own: the size matters, and nothing else may move its pointer.
std::optional<std::pair<pid_t, std::string>> startServer() {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t server =
      spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0",
             std::to_string(kWidth) + "x" + std::to_string(kHeight) + "x24", "-noreset", "-nolisten", "tcp"},
            -1, fds[1]);
  close(fds[1]);
  std::string number;
  char c = 0;
  while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
  close(fds[0]);
  if (number.empty()) {
    end(server);
    return std::nullopt;
  }
  return std::pair{server, ":" + number};
}

// A desktop-like picture behind everything (bands with detail, nothing white), so that what the
// overlay freezes and paints is not one flat colour.
void paintDesktop(Display* x) {
  const Window root = DefaultRootWindow(x);
  auto* data = static_cast<char*>(std::malloc(static_cast<std::size_t>(kWidth) * kHeight * 4));
  XImage* image = XCreateImage(x, DefaultVisual(x, 0), 24, ZPixmap, 0, data, kWidth, kHeight, 32, 0);
  for (int y = 0; y < kHeight; ++y) {
    for (int row = y / 40, px = 0; px < kWidth; ++px) {
      const unsigned long r = (row * 37 + px / 11) % 200;
      const unsigned long g = (row * 53) % 200;
      const unsigned long b = (px / 5 + y / 3) % 200;
      XPutPixel(image, px, y, (r << 16) | (g << 8) | b);
    }
  }
  const Pixmap pixmap = XCreatePixmap(x, root, kWidth, kHeight, 24);
  XPutImage(x, pixmap, DefaultGC(x, 0), image, 0, 0, 0, 0, kWidth, kHeight);
  XDestroyImage(image);
  XSetWindowBackgroundPixmap(x, root, pixmap);
  XClearWindow(x, root);
  XFreePixmap(x, pixmap);
  XSync(x, False);
}

unsigned long pixelAt(Display* x, int px, int py) {
  XImage* image = XGetImage(x, DefaultRootWindow(x), px, py, 1, 1, AllPlanes, ZPixmap);
  const unsigned long pixel = XGetPixel(image, 0, 0) & 0xffffff;
  XDestroyImage(image);
  return pixel;
}

bool white(unsigned long pixel) {
  return ((pixel >> 16) & 0xff) >= 245 && ((pixel >> 8) & 0xff) >= 245 && (pixel & 0xff) >= 245;
}

bool waitUntil(const auto& done, std::chrono::milliseconds limit) {
  const auto until = Clock::now() + limit;
  while (Clock::now() < until) {
    if (done()) return true;
    std::this_thread::sleep_for(5ms);
  }
  return false;
}

void press(Display* x, KeySym key) {
  const KeyCode code = XKeysymToKeycode(x, key);
  XTestFakeKeyEvent(x, code, True, CurrentTime);
  XTestFakeKeyEvent(x, code, False, CurrentTime);
  XSync(x, False);
}

struct Drag {
  const char* name;
  int fromX, fromY;
  int stepX, stepY;
  int frames;
};

struct DragResult {
  std::vector<double> latencies;  // each step until it or a newer one was on screen
  std::vector<int> behind;        // when each step was due: steps the screen was behind the newest
  int overtaken = 0;              // steps a newer one replaced before they showed
};

// One drag: a step every 1/60 s. Between steps the screen is read where the handles of the steps
// not seen yet would stand (up and to the left of the selection's corner, inside its handle:
// white only once that step is painted; the handles of two steps never overlap).
DragResult drag(Display* x, const Drag& d) {
  XTestFakeMotionEvent(x, -1, d.fromX, d.fromY, CurrentTime);
  XTestFakeButtonEvent(x, 1, True, CurrentTime);
  XSync(x, False);
  std::this_thread::sleep_for(200ms);
  DragResult result;
  std::vector<Clock::time_point> sent;
  int seen = 0;  // the newest step on screen, 1-based
  const auto at = [&](int step) { return std::pair{d.fromX + step * d.stepX, d.fromY + step * d.stepY}; };
  const auto look = [&] {
    for (int k = static_cast<int>(sent.size()); k > seen; --k) {
      const auto [px, py] = at(k);
      if (!white(pixelAt(x, px - 2, py - 2))) continue;
      const auto now = Clock::now();
      for (int j = seen + 1; j <= k; ++j) result.latencies.push_back(millisecondsBetween(sent[j - 1], now));
      result.overtaken += k - seen - 1;
      seen = k;
      return;
    }
  };
  const auto start = Clock::now();
  for (int i = 1; i <= d.frames; ++i) {
    while (Clock::now() < start + i * kFrame) {
      look();
      std::this_thread::sleep_for(200us);
    }
    if (i > 1) result.behind.push_back(i - 1 - seen);
    const auto [px, py] = at(i);
    XTestFakeMotionEvent(x, -1, px, py, CurrentTime);
    XFlush(x);
    sent.push_back(Clock::now());
  }
  waitUntil(
      [&] {
        look();
        return seen == d.frames;
      },
      1s);
  XTestFakeButtonEvent(x, 1, False, CurrentTime);
  XSync(x, False);
  return result;
}

double percentile(std::vector<double> values, double p) {
  std::sort(values.begin(), values.end());
  const auto index = static_cast<std::size_t>(p * static_cast<double>(values.size() - 1) + 0.5);
  return values[std::min(index, values.size() - 1)];
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one;
  in >> one;
  return one;
}

}  // namespace

int main(int argc, char** argv) {
  const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
  const auto server = startServer();
  if (!server) {
    std::printf("panels on screen: no X server could be started\n");
    return 0;
  }
  char home[] = "/tmp/kovane-panels-bench.XXXXXX";
  if (mkdtemp(home) == nullptr) return 1;
  setenv("DISPLAY", server->second.c_str(), 1);
  setenv("HOME", home, 1);
  for (const char* name : {"XDG_CONFIG_HOME", "XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_STATE_HOME"}) {
    setenv(name, (std::string(home) + "/" + name).c_str(), 1);
  }
  setenv("GDK_BACKEND", "x11", 1);
  setenv("NO_AT_BRIDGE", "1", 1);
  Display* x = XOpenDisplay(nullptr);
  if (x == nullptr) return 1;
  paintDesktop(x);

  int requests[2];
  if (pipe2(requests, O_CLOEXEC) != 0) return 1;
  const pid_t driver = spawn({KOVANE_NATIVE_DRIVER}, requests[0], -1);
  close(requests[0]);
  FILE* toDriver = fdopen(requests[1], "w");

  const Drag drags[] = {
      {"a hand's drag, 1 s from (300, 300)", 300, 300, 19, 11, 60},
      {"corner to corner, 2 s from (200, 200)", 200, 200, 28, 15, 120},
  };
  std::printf("panels on screen: area selection at %dx%d, frozen picture, loupe on, %d rounds, load %s\n", kWidth,
              kHeight, rounds, loadAverage().c_str());
  const unsigned long desktop = pixelAt(x, 100, 100);
  for (const auto& d : drags) {
    DragResult all;
    for (int round = 0; round < rounds; ++round) {
      std::fputs(R"(&{"method":"select_area","params":{"purpose":"screenshot","magnifier":true}})"
                 "\n",
                 toDriver);
      std::fflush(toDriver);
      // Shown once the desktop is dimmed; then a moment for the pointer and keyboard grab.
      if (!waitUntil([&] { return pixelAt(x, 100, 100) != desktop; }, 15s)) {
        std::printf("  the area selection did not show\n");
        break;
      }
      std::this_thread::sleep_for(500ms);
      const auto one = drag(x, d);
      all.latencies.insert(all.latencies.end(), one.latencies.begin(), one.latencies.end());
      all.behind.insert(all.behind.end(), one.behind.begin(), one.behind.end());
      all.overtaken += one.overtaken;
      press(x, XK_Escape);
      waitUntil([&] { return pixelAt(x, 100, 100) == desktop; }, 5s);
    }
    if (all.latencies.empty() || all.behind.empty()) continue;
    const auto share = [&](auto keep) {
      return 100.0 * static_cast<double>(std::count_if(all.behind.begin(), all.behind.end(), keep)) /
             static_cast<double>(all.behind.size());
    };
    std::printf(
        "  %-38s step to screen p50 %5.1f ms, p95 %5.1f ms, max %5.1f ms; when a step was due the screen showed "
        "the newest step %3.0f%%, the one before %3.0f%%, an older one %3.0f%%; %d of %zu steps overtaken\n",
        d.name, percentile(all.latencies, 0.5), percentile(all.latencies, 0.95), percentile(all.latencies, 1),
        share([](int b) { return b == 0; }), share([](int b) { return b == 1; }), share([](int b) { return b > 1; }),
        all.overtaken, all.latencies.size());
  }
  std::printf(
      "  (a step waits up to one 60 Hz frame of GTK's frame clock before it is painted; goal: every frame shows "
      "the newest position, p95 paint <= 8 ms; load now %s)\n",
      loadAverage().c_str());

  std::fclose(toDriver);
  end(driver);
  XCloseDisplay(x);
  end(server->first);
  fs::remove_all(home);
  return 0;
}
