// How long a user waits for the first screen: the program launched as a user would launch it, on
// an X server and a sound server of its own (tests/own_session.sh), once on a first run (fresh
// folders: the setup screen is the first screen) and as a returning user (Home, with an empty
// library and with 10,000 recordings; and with 10,000 recordings inside the recordings folder and
// the same kept outside it, as after the folder was changed, launched in turns). The main window
// is read back from the server every few milliseconds from the moment it is mapped; the first
// screen counts as painted when the window first shows the picture it then keeps, and every other
// picture shown before it is counted as a flash. The program's own start-up milestones
// (KOVANE_STARTUP_TRACE) give where the time went.
// Each Home scenario also launches, in turns with the program, a bare web view window loading a
// small page (startup_reference), the floor of a WebKitGTK window's first screen, and prints the
// ratio. Two more scenarios start Home in the dark: the Dark theme of the settings, and the
// desktop's dark preference with the theme following the system; a light picture shown there
// (before or after the first paint) is counted.
// Prints a table with the machine's load; asserts nothing.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/ipc.h>
#include <sys/shm.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <fmt/format.h>

#include "core/timestamp.h"
#include "database/library_database.h"
#include "database/transaction.h"
#include "settings/app_settings_table.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;
using namespace kovane;

constexpr auto kPoll = 8ms;
// The picture is final once it has not changed for this long (the page has no idle animation).
constexpr auto kSettled = 3000ms;
constexpr auto kGiveUp = 60s;
constexpr const char* kIdentifier = "com.kovane.capture";

// A flat colour a user reads as a black window.
bool isDark(std::uint32_t rgb) {
  const int r = static_cast<int>(rgb >> 16 & 0xFF);
  const int g = static_cast<int>(rgb >> 8 & 0xFF);
  const int b = static_cast<int>(rgb & 0xFF);
  return r * 299 + g * 587 + b * 114 < 48 * 1000;
}

// Where a dark theme is asked for, a picture whose mean brightness is above this is a light flash.
constexpr std::uint64_t kLightMean = 128;

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

std::string loadAverage() {
  std::ifstream in("/proc/loadavg");
  std::string one, five;
  in >> one >> five;
  return one + " / " + five;
}

// The processors' time so far, and of it what the virtual machine's host kept for other guests (the
// "steal" column of /proc/stat): on a shared host the same launch takes longer while it is high,
// whatever the load says.
struct CpuTimes {
  unsigned long long steal = 0;
  unsigned long long total = 0;
};

CpuTimes cpuTimes() {
  std::ifstream in("/proc/stat");
  std::string cpu;
  in >> cpu;
  CpuTimes t;
  unsigned long long value = 0;
  for (int column = 0; column < 8 && in >> value; ++column) {
    t.total += value;
    if (column == 7) t.steal = value;
  }
  return t;
}

double stolenPercentSince(const CpuTimes& from) {
  const CpuTimes now = cpuTimes();
  const auto total = now.total - from.total;
  return total == 0 ? 0 : 100.0 * static_cast<double>(now.steal - from.steal) / static_cast<double>(total);
}

struct Folders {
  fs::path root;
  std::vector<std::pair<std::string, std::string>> env() const {
    return {{"XDG_DATA_HOME", (root / "data").string()},
            {"XDG_CACHE_HOME", (root / "cache").string()},
            {"XDG_STATE_HOME", (root / "state").string()},
            {"XDG_CONFIG_HOME", (root / "config").string()},
            {"HOME", (root / "home").string()}};
  }
  fs::path dataDir() const { return root / "data" / kIdentifier; }
};

Folders makeFolders(const fs::path& base, const std::string& name) {
  Folders f{base / name};
  fs::remove_all(f.root);
  for (const auto& [key, value] : f.env()) fs::create_directories(value);
  for (const char* d : {"Videos", "Pictures", "Desktop"}) fs::create_directories(f.root / "home" / d);
  std::ofstream(f.root / "config" / "user-dirs.dirs")
      << "XDG_VIDEOS_DIR=\"$HOME/Videos\"\nXDG_PICTURES_DIR=\"$HOME/Pictures\"\nXDG_DESKTOP_DIR=\"$HOME/Desktop\"\n";
  return f;
}

enum class Appearance { Light, DarkTheme, DesktopDark };

// A returning user's library: onboarding done and `count` recordings whose files exist, in the
// recordings folder the settings name by default, or `outside` it in a folder of the home folder
// (where an earlier recordings folder was). The Dark theme is the settings' own; the desktop's dark
// preference is GTK's, read from its settings file where no settings daemon runs.
bool fillLibrary(const Folders& folders, int count, Appearance appearance, bool outside) {
  fs::create_directories(folders.dataDir());
  auto db = database::open_library(folders.dataDir() / "library.sqlite3");
  if (!db) return false;
  if (!settings::put_app_setting(**db, "onboarding_completed", "true")) return false;
  if (appearance == Appearance::DarkTheme) {
    // The rest of the document takes its defaults as the program reads it.
    if (!settings::put_app_setting(**db, "settings", R"({"appearance":{"theme":"dark"}})")) return false;
  }
  if (appearance == Appearance::DesktopDark) {
    fs::create_directories(folders.root / "config" / "gtk-3.0");
    std::ofstream(folders.root / "config" / "gtk-3.0" / "settings.ini")
        << "[Settings]\ngtk-application-prefer-dark-theme=true\n";
  }
  const fs::path videos = outside ? folders.root / "home" / "Old Recordings"
                                  : folders.root / "home" / "Videos" / "kovane capture Recordings";
  fs::create_directories(videos);
  const auto start = std::chrono::system_clock::now() - std::chrono::hours(24 * 400);
  auto filled = (*db)->with([&](database::Connection& c) {
    return database::in_transaction(c, [&]() -> database::SqlStatus {
      auto insert = c.prepare(
          "INSERT INTO recordings (id, file_path, title, duration, width, height, fps, codec, bitrate, file_size, "
          "favorite, created_at, updated_at, status) "
          "VALUES (?1, ?2, ?3, 42.5, 1920, 1080, 60, 'h264', 8000000, 52428800, ?4, ?5, ?5, 'completed')");
      if (!insert) return std::unexpected(c.last_error());
      for (int i = 0; i < count; ++i) {
        const fs::path file = videos / fmt::format("Recording {}.mp4", i);
        std::ofstream{file};
        const std::string created = format_timestamp(start + std::chrono::minutes(57 * i));
        insert->reset();
        if (auto b = insert->bind_all(fmt::format("00000000-0000-4000-8000-{:012}", i), file.string(),
                                      fmt::format("Recording {} of the weekly review", i), i % 7 == 0, created);
            !b) {
          return b;
        }
        if (auto r = insert->run(); !r) return r;
      }
      return {};
    });
  });
  return filled.has_value();
}

// The program in a process group of its own, its milestones on a pipe.
struct Launch {
  pid_t pid = -1;
  int trace = -1;
  Clock::time_point at;
};

Launch launch(const fs::path& program, const Folders& folders) {
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) return {};
  Launch l;
  l.at = Clock::now();
  l.pid = fork();
  if (l.pid == 0) {
    setpgid(0, 0);
    const int null = open("/dev/null", O_RDWR);
    dup2(null, 0);
    dup2(null, 1);
    dup2(fds[1], 2);
    for (const auto& [key, value] : folders.env()) setenv(key.c_str(), value.c_str(), 1);
    setenv("KOVANE_STARTUP_TRACE", "1", 1);
    execl(program.c_str(), program.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  close(fds[1]);
  l.trace = fds[0];
  return l;
}

void stop(Launch& l) {
  if (l.pid <= 0) return;
  kill(-l.pid, SIGTERM);
  for (int i = 0; i < 50; ++i) {
    if (waitpid(l.pid, nullptr, WNOHANG) == l.pid) break;
    std::this_thread::sleep_for(100ms);
    if (i == 49) {
      kill(-l.pid, SIGKILL);
      waitpid(l.pid, nullptr, 0);
    }
  }
  // The web view's processes may outlive the program by a moment.
  kill(-l.pid, SIGKILL);
  l.pid = -1;
}

long windowPid(Display* x, Window w) {
  static const Atom pidAtom = XInternAtom(x, "_NET_WM_PID", False);
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = nullptr;
  long pid = -1;
  if (XGetWindowProperty(x, w, pidAtom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    pid = static_cast<long>(*reinterpret_cast<unsigned long*>(data));
  }
  if (data) XFree(data);
  return pid;
}

// The window's picture through shared memory: cheap enough to take every few milliseconds.
class Grabber {
 public:
  Grabber(Display* x, Window w, int width, int height) : x_(x), w_(w) {
    image_ = XShmCreateImage(x, DefaultVisual(x, 0), 24, ZPixmap, nullptr, &shm_, width, height);
    shm_.shmid = shmget(IPC_PRIVATE, static_cast<std::size_t>(image_->bytes_per_line) * height, IPC_CREAT | 0600);
    shm_.shmaddr = image_->data = static_cast<char*>(shmat(shm_.shmid, nullptr, 0));
    shm_.readOnly = False;
    XShmAttach(x, &shm_);
    XSync(x, False);
    shmctl(shm_.shmid, IPC_RMID, nullptr);
  }
  ~Grabber() {
    XShmDetach(x_, &shm_);
    XDestroyImage(image_);
    shmdt(shm_.shmaddr);
  }
  struct Picture {
    std::uint64_t hash = 0;
    bool flat = false;             // still empty: one flat colour inside the window's frame, below its buttons
    std::uint32_t colour = 0;      // that colour (0xRRGGBB)
    std::uint64_t brightness = 0;  // its mean brightness, 0-255
  };
  // The picture now; nullopt when the window is gone.
  std::optional<Picture> grab() {
    if (!XShmGetImage(x_, w_, image_, 0, 0, AllPlanes)) return std::nullopt;
    const auto* px = reinterpret_cast<const std::uint32_t*>(image_->data);
    const int stride = image_->bytes_per_line / 4;
    const int width = image_->width;
    const int height = image_->height;
    constexpr int kButtons = 64;
    constexpr int kFrame = 8;
    std::uint64_t h = 1469598103934665603ULL;
    std::uint64_t brightness = 0;
    bool flat = true;
    const std::uint32_t background = px[kButtons * stride + width / 2] & 0xFFFFFF;
    for (int y = 0; y < height; ++y) {
      const bool inside_rows = y >= kButtons && y < height - kFrame;
      for (int x = 0; x < width; ++x) {
        const std::uint32_t p = px[y * stride + x] & 0xFFFFFF;
        if (inside_rows && x >= kFrame && x < width - kFrame) flat = flat && p == background;
        h = (h ^ p) * 1099511628211ULL;
        brightness += ((p >> 16 & 0xFF) * 299 + (p >> 8 & 0xFF) * 587 + (p & 0xFF) * 114) / 1000;
      }
    }
    const auto pixels = static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(height);
    return Picture{h, flat, background, pixels > 0 ? brightness / pixels : 0};
  }

 private:
  Display* x_;
  Window w_;
  XImage* image_ = nullptr;
  XShmSegmentInfo shm_{};
};

struct RunResult {
  double mapped = -1;                        // ms from launch until the main window is mapped
  double firstPaint = -1;                    // until it first shows anything but one flat colour
  double final = -1;                         // until it first shows the picture it keeps
  int flashes = 0;                           // other pictures shown between the first paint and the final one
  double blank = 0;                          // ms the mapped window showed one flat colour before it
  double dark = 0;                           // of them, ms of a dark one (black)
  double light = 0;                          // ms a light picture was shown
  std::map<std::uint32_t, double> colours;   // each flat colour shown before the first paint, ms
  std::map<std::string, double> milestones;  // the program's own, ms from launch
};

// Reads the milestones written so far; each line is "kovane-startup <seconds> <what>".
void readTrace(int fd, Clock::time_point launchedAt, std::string& pending, RunResult& result) {
  char buffer[4096];
  while (true) {
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<std::size_t>(n));
  }
  std::size_t line_end;
  const double launched = std::chrono::duration<double>(launchedAt.time_since_epoch()).count();
  while ((line_end = pending.find('\n')) != std::string::npos) {
    const std::string line = pending.substr(0, line_end);
    pending.erase(0, line_end + 1);
    std::istringstream in(line);
    std::string tag;
    double at = 0;
    in >> tag >> at;
    if (tag != "kovane-startup") continue;
    std::string what;
    std::getline(in, what);
    if (!what.empty() && what[0] == ' ') what.erase(0, 1);
    // The first time each milestone is reached.
    result.milestones.emplace(what, (at - launched) * 1000);
  }
}

std::optional<RunResult> measureOnce(Display* x, const fs::path& program, const Folders& folders) {
  const Window root = DefaultRootWindow(x);
  XSelectInput(x, root, SubstructureNotifyMask);
  XSync(x, True);
  Launch l = launch(program, folders);
  if (l.pid <= 0) return std::nullopt;
  fcntl(l.trace, F_SETFL, O_NONBLOCK);
  RunResult result;
  std::string pending;
  Window main = 0;
  std::optional<Grabber> grabber;
  std::vector<std::pair<double, std::uint64_t>> pictures;  // each change: when, which
  std::map<std::uint64_t, std::uint64_t> brightness;       // of each picture
  std::vector<std::pair<double, std::uint32_t>> flats;     // each flat colour before the first paint: when, which
  double flatSince = -1;
  std::uint32_t flatColour = 0;
  std::uint64_t last = 0;
  Clock::time_point lastChange = Clock::now();
  bool seen = false;
  double lightSince = -1;
  while (Clock::now() - l.at < kGiveUp) {
    readTrace(l.trace, l.at, pending, result);
    while (XPending(x)) {
      XEvent e;
      XNextEvent(x, &e);
      if (e.type != MapNotify || main) continue;
      XWindowAttributes attrs;
      // The main window is the program's large top-level window (panels are small or override
      // the window manager).
      if (XGetWindowAttributes(x, e.xmap.window, &attrs) && !attrs.override_redirect && attrs.width >= 900 &&
          windowPid(x, e.xmap.window) == l.pid) {
        main = e.xmap.window;
        result.mapped = msBetween(l.at, Clock::now());
        grabber.emplace(x, main, attrs.width, attrs.height);
      }
    }
    if (grabber) {
      const auto picture = grabber->grab();
      if (!picture) break;
      const double now = msBetween(l.at, Clock::now());
      if (lightSince >= 0) {
        result.light += now - lightSince;
        lightSince = -1;
      }
      if (picture->brightness > kLightMean) lightSince = now;
      if (result.firstPaint < 0 && flatSince >= 0) {
        // The colour shown until now, counted up to this look at the window.
        result.colours[flatColour] += now - flatSince;
        if (isDark(flatColour)) result.dark += now - flatSince;
        result.blank += now - flatSince;
        flatSince = -1;
      }
      if (result.firstPaint < 0 && picture->flat) {
        flatSince = now;
        flatColour = picture->colour;
      }
      if (!seen || picture->hash != last) {
        seen = true;
        last = picture->hash;
        lastChange = Clock::now();
        if (!picture->flat) pictures.emplace_back(now, picture->hash);
        brightness[picture->hash] = picture->brightness;
        if (!picture->flat && result.firstPaint < 0) result.firstPaint = now;
        if (picture->flat && result.firstPaint < 0) flats.emplace_back(now, picture->colour);
      } else if (result.firstPaint >= 0 && Clock::now() - lastChange > kSettled) {
        break;
      }
    }
    std::this_thread::sleep_for(kPoll);
  }
  readTrace(l.trace, l.at, pending, result);
  stop(l);
  close(l.trace);
  if (std::getenv("KOVANE_BENCH_PICTURES")) {
    // Every picture the window showed, beside what the page said it drew, to tell what each one was.
    std::vector<std::pair<double, std::string>> timeline;
    for (const auto& [at, hash] : pictures) {
      timeline.emplace_back(at, fmt::format("picture {:016x}, brightness {}", hash, brightness[hash]));
    }
    for (const auto& [at, colour] : flats) timeline.emplace_back(at, fmt::format("flat #{:06x}", colour));
    for (const auto& [what, at] : result.milestones) {
      if (what.starts_with("page frame") || what.starts_with("page asks get_app")) timeline.emplace_back(at, what);
    }
    std::sort(timeline.begin(), timeline.end());
    for (const auto& [at, what] : timeline) std::fprintf(stderr, "  %7.0f  %s\n", at, what.c_str());
    std::fprintf(stderr, "\n");
  }
  if (pictures.empty()) return result;
  const std::uint64_t kept = pictures.back().second;
  std::size_t first_final = pictures.size() - 1;
  while (first_final > 0 && pictures[first_final - 1].second == kept) --first_final;
  result.final = pictures[first_final].first;
  result.flashes = static_cast<int>(first_final);
  return result;
}

double median(std::vector<double> v) {
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void report(const std::string& scenario, const std::vector<RunResult>& runs, const std::string& loadBefore,
            double stolen, bool darkAsked) {
  std::vector<double> mapped, first, final, flashes, blank, dark, light;
  std::map<std::uint32_t, int> colours;  // in how many launches each flat colour was shown
  std::map<std::string, std::vector<double>> milestones;
  for (const auto& r : runs) {
    mapped.push_back(r.mapped);
    first.push_back(r.firstPaint);
    final.push_back(r.final);
    flashes.push_back(r.flashes);
    blank.push_back(r.blank);
    dark.push_back(r.dark);
    light.push_back(r.light);
    for (const auto& [colour, ms] : r.colours) colours[colour]++;
    for (const auto& [what, at] : r.milestones) milestones[what].push_back(at);
  }
  std::printf("\n%s: %zu launches, load %s before, %s after; %.0f%% of the processors' time taken by the host\n",
              scenario.c_str(), runs.size(), loadBefore.c_str(), loadAverage().c_str(), stolen);
  std::printf("  window mapped          %7.0f ms median (min %.0f, max %.0f)\n", median(mapped),
              *std::min_element(mapped.begin(), mapped.end()), *std::max_element(mapped.begin(), mapped.end()));
  std::printf("  first picture          %7.0f ms median (min %.0f, max %.0f)\n", median(first),
              *std::min_element(first.begin(), first.end()), *std::max_element(first.begin(), first.end()));
  std::printf("  final first screen     %7.0f ms median (min %.0f, max %.0f)\n", median(final),
              *std::min_element(final.begin(), final.end()), *std::max_element(final.begin(), final.end()));
  std::printf("  pictures before final  %7.0f median (max %.0f)\n", median(flashes),
              *std::max_element(flashes.begin(), flashes.end()));
  std::printf("  blank window before it  %7.0f ms median (max %.0f), of which dark %.0f ms median (max %.0f)\n",
              median(blank), *std::max_element(blank.begin(), blank.end()), median(dark),
              *std::max_element(dark.begin(), dark.end()));
  if (darkAsked) {
    std::printf("  light pictures shown   %7.0f ms median (max %.0f)\n", median(light),
                *std::max_element(light.begin(), light.end()));
  }
  if (!colours.empty()) {
    std::string seen;
    for (const auto& [colour, launches] : colours)
      seen += fmt::format(" #{:06x} ({} of {})", colour, launches, runs.size());
    std::printf("  flat colours shown     %s\n", seen.c_str());
  }
  std::vector<std::pair<double, std::string>> ordered;
  for (const auto& [what, ats] : milestones) ordered.emplace_back(median(ats), what);
  std::sort(ordered.begin(), ordered.end());
  std::printf("  the program's milestones (median ms from launch):\n");
  for (const auto& [at, what] : ordered) std::printf("    %7.0f  %s\n", at, what.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  // The X server and the sound server of the tests: a program of its own that nothing else draws on.
  if (!std::getenv("KOVANE_BENCH_SESSION")) {
    setenv("KOVANE_BENCH_SESSION", "1", 1);
    const std::string session = std::string(KOVANE_SOURCE_DIR) + "/tests/own_session.sh";
    std::vector<char*> args{const_cast<char*>(session.c_str())};
    for (int i = 0; i < argc; ++i) args.push_back(argv[i]);
    args.push_back(nullptr);
    execv(session.c_str(), args.data());
    std::perror("own_session.sh");
    return 1;
  }
  // KOVANE_BENCH_PROGRAMS="before=/path/a,after=/path/b" compares builds: their launches take
  // turns, so a change in the machine's load falls on each alike.
  std::vector<std::pair<std::string, fs::path>> programs;
  if (const char* list = std::getenv("KOVANE_BENCH_PROGRAMS")) {
    std::stringstream entries(list);
    for (std::string entry; std::getline(entries, entry, ',');) {
      const auto equals = entry.find('=');
      if (equals == std::string::npos) continue;
      programs.emplace_back(entry.substr(0, equals), entry.substr(equals + 1));
    }
  }
  if (programs.empty()) programs.emplace_back("", KOVANE_PROGRAM);
  const int runs = std::getenv("KOVANE_BENCH_RUNS") ? std::atoi(std::getenv("KOVANE_BENCH_RUNS")) : 5;
  Display* x = XOpenDisplay(nullptr);
  if (!x) {
    std::fprintf(stderr, "startup_bench: no X display\n");
    return 1;
  }
  std::random_device entropy;
  const fs::path base = fs::temp_directory_path() / fmt::format("kovane-startup-bench-{}", entropy());

  struct Scenario {
    std::string name;
    int recordings;  // -1: a first run, with fresh folders for every launch
    Appearance appearance = Appearance::Light;
    // Also launched, in turns with the library above, on the same recordings kept outside the
    // recordings folder.
    bool outside_too = false;
  };
  const std::vector<Scenario> scenarios{
      {"first run (the setup screen)", -1},
      {"returning user, empty library (Home)", 0},
      {"returning user, 10,000 recordings (Home)", 10000},
      {"returning user, 10,000 recordings inside or outside the recordings folder (Home)", 10000, Appearance::Light,
       true},
      {"returning user, Dark theme (Home)", 0, Appearance::DarkTheme},
      {"returning user, the desktop's dark preference (Home)", 0, Appearance::DesktopDark},
  };
  // The floor, launched in turns with the programs in the Home scenarios.
  const std::pair<std::string, fs::path> reference{"reference: a bare web view window", KOVANE_STARTUP_REFERENCE};
  const char* only = std::getenv("KOVANE_BENCH_SCENARIO");
  for (const auto& scenario : scenarios) {
    if (only && scenario.name.find(only) == std::string::npos) continue;
    // Each program on each library the scenario has (inside the recordings folder, then outside),
    // and the floor last.
    const std::size_t places = scenario.outside_too ? 2 : 1;
    struct Launch {
      std::string name;
      fs::path program;
      bool outside = false;
    };
    std::vector<Launch> launched;
    for (const auto& [label, program] : programs) {
      for (std::size_t place = 0; place < places; ++place) {
        std::string name = scenario.name;
        if (places > 1) name += place == 1 ? ", outside" : ", inside";
        if (!label.empty()) name += ", " + label;
        launched.push_back({name, program, place == 1});
      }
    }
    if (scenario.recordings >= 0) launched.push_back({scenario.name + ", " + reference.first, reference.second});
    std::vector<std::vector<RunResult>> results(launched.size());
    std::vector<Folders> folders(launched.size());
    for (std::size_t p = 0; p < launched.size(); ++p) {
      if (scenario.recordings < 0) continue;
      folders[p] = makeFolders(base, fmt::format("returning-{}", p));
      if (!fillLibrary(folders[p], scenario.recordings, scenario.appearance, launched[p].outside)) {
        std::fprintf(stderr, "startup_bench: could not fill the library\n");
        return 1;
      }
      // One launch beforehand, as the user's earlier ones: the web view's caches exist.
      measureOnce(x, launched[p].program, folders[p]);
    }
    const std::string loadBefore = loadAverage();
    const CpuTimes cpuBefore = cpuTimes();
    for (int i = 0; i < runs; ++i) {
      for (std::size_t p = 0; p < launched.size(); ++p) {
        if (scenario.recordings < 0) folders[p] = makeFolders(base, fmt::format("first-run-{}", p));
        if (auto r = measureOnce(x, launched[p].program, folders[p])) results[p].push_back(std::move(*r));
      }
    }
    const bool darkAsked = scenario.appearance != Appearance::Light;
    for (std::size_t p = 0; p < launched.size(); ++p) {
      if (!results[p].empty())
        report(launched[p].name, results[p], loadBefore, stolenPercentSince(cpuBefore), darkAsked);
    }
    if (scenario.recordings >= 0 && !results.back().empty()) {
      const auto finals = [](const std::vector<RunResult>& runs) {
        std::vector<double> v;
        for (const auto& r : runs) v.push_back(r.final);
        return median(v);
      };
      const double floor = finals(results.back());
      for (std::size_t p = 0; p + 1 < launched.size(); ++p) {
        if (results[p].empty() || floor <= 0) continue;
        std::printf("  %s: final first screen %.0f ms against the bare web view's %.0f ms: %.2fx (load %s now)\n",
                    launched[p].name.c_str(), finals(results[p]), floor, finals(results[p]) / floor,
                    loadAverage().c_str());
      }
    }
  }
  std::error_code ignored;
  fs::remove_all(base, ignored);
  XCloseDisplay(x);
  return 0;
}
