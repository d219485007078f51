/*
 * Collects the system's version, architecture and capture abilities, switches launch at login, and
 * passes files to the share menu. systemInfo reads the os-release text and the kernel name and
 * probes the display and the sound server at each call, then adds two encoder flags kept in
 * function-local statics. setLaunchAtLogin reads the autostart state, changes the entry only when
 * it differs from the wish, and reads it again for the reply. shareFiles checks each path on the
 * calling thread before it goes to the main thread with the menu.
 */
#include "system/SystemIntegration.h"

#include <sys/utsname.h>

#include <cctype>
#include <fstream>
#include <sstream>

#include "bridge/BlockingHelpers.h"
#include "bridge/Log.h"
#include "bridge/PathChecks.h"
#include "platform/ffmpeg/EncoderProbe.h"
#include "platform/gtk/ShareMenu.h"
#include "platform/pulse/PulseProbe.h"
#include "platform/x11/DisplayProbe.h"
#include "platform/xdg/AutostartEntry.h"

namespace kovane::native {
namespace {

// The architecture this program was built for.
constexpr const char* kBuildArchitecture =
#if defined(__x86_64__)
    "x86_64";
#elif defined(__aarch64__)
    "arm64";
#elif defined(__i386__)
    "i386";
#else
    "unknown";
#endif

// Up to three leading decimal components of `text`, padded with zeros; empty when it starts with
// no digit.
std::string threePartVersion(std::string_view text) {
  // "22.04" fills "22" and "04" and leaves the third part empty, so the result is "22.4.0".
  // "6.8.0-45-generic" stops at the dash and gives "6.8.0".
  std::string parts[3];
  std::size_t count = 0;
  std::size_t i = 0;
  // isdigit is undefined for negative values, hence the cast for bytes above 127. A dot with no
  // digit after it ends the loop here, so "12." still becomes "12.0.0".
  while (count < 3 && i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) parts[count] += text[i++];
    ++count;
    if (i < text.size() && text[i] == '.') {
      ++i;
    } else {
      break;
    }
  }
  if (count == 0) return {};
  std::string out;
  for (auto& part : parts) {
    // Decimal integers: "04" is 4; absurdly long runs are cut rather than overflowing.
    const auto value = part.empty() ? 0UL : std::stoul(part.substr(0, 9));
    if (!out.empty()) out += '.';
    out += std::to_string(value);
  }
  return out;
}

std::string readFile(const char* path) {
  std::ifstream in(path);
  std::ostringstream text;
  // A file that can't be opened yields an empty string, just as an empty one does; systemInfo uses
  // that to move on to its second path.
  text << in.rdbuf();
  return text.str();
}

LaunchAtLoginStatus statusOf(xdg::AutostartState state) {
  // An autostart entry needs nobody's approval, so requires_approval is never set here.
  return LaunchAtLoginStatus{state == xdg::AutostartState::enabled, false};
}

// What the capture engine records as system sound: the monitor of the default output.
bool systemSoundRecordable(const std::string& defaultSink) {
  // Without a default output the search below would be for a source named just ".monitor".
  if (defaultSink.empty()) return false;
  const auto list = pulse::listSources();
  if (!list) return false;
  for (const auto& source : list->sources) {
    // Both the flag and the name must fit: for the output "speakers" only a monitor called
    // "speakers.monitor" counts, not the monitor of another output.
    if (source.monitor && source.name == defaultSink + ".monitor") return true;
  }
  return false;
}

}  // namespace

// The value of one os-release key, without the quotes around it; empty when absent.
std::string osReleaseValue(std::string_view osRelease, std::string_view key) {
  std::istringstream lines{std::string(osRelease)};
  std::string line;
  // The equals sign belongs to the prefix, so the key "VERSION" doesn't match a "VERSION_ID="
  // line. The first matching line wins.
  const std::string prefix = std::string(key) + "=";
  while (std::getline(lines, line)) {
    if (!line.starts_with(prefix)) continue;
    std::string value = line.substr(prefix.size());
    // The length check keeps a lone quote character from counting as both the opening and the
    // closing one.
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') && value.back() == value.front()) {
      value = value.substr(1, value.size() - 2);
    }
    return value;
  }
  return {};
}

std::string osVersionFrom(std::string_view osRelease, std::string_view kernelRelease) {
  // A system without a numeric VERSION_ID falls through to the kernel release, and then to a fixed
  // version, so the result is never empty.
  if (auto version = threePartVersion(osReleaseValue(osRelease, "VERSION_ID")); !version.empty()) return version;
  if (auto version = threePartVersion(kernelRelease); !version.empty()) return version;
  return "0.0.0";
}

SystemIntegration& SystemIntegration::shared() {
  // Never deleted, so the reference stays valid even while other statics are being destroyed at
  // exit.
  static SystemIntegration* integration = new SystemIntegration();
  return *integration;
}

bool SystemIntegration::hevcEncoderAvailable() {
  // The language runs this initialiser once even when threads arrive together; the later ones wait
  // for its result.
  static const bool available = ffmpeg::encoderAvailable("libx265");
  return available;
}

bool SystemIntegration::proResEncoderAvailable() {
  static const bool available = ffmpeg::encoderAvailable("prores_ks");
  return available;
}

SystemInfo SystemIntegration::systemInfo() {
  utsname names{};
  const std::string kernel = uname(&names) == 0 ? names.release : "";
  std::string osRelease = readFile("/etc/os-release");
  if (osRelease.empty()) osRelease = readFile("/usr/lib/os-release");

  const bool display = x11::displayReachable();
  const auto sound = pulse::probeServer();

  SystemInfo info;
  info.osVersion = osVersionFrom(osRelease, kernel);
  info.arch = kBuildArchitecture;
  info.supportsScreenCaptureKit = display;
  // The sources are listed only when the server answered the probe, because the right side is
  // skipped otherwise.
  info.supportsSystemAudio = sound.answers && systemSoundRecordable(sound.defaultSinkName);
  info.supportsMicrophoneCapture = sound.answers;
  info.supportsScreenshotManager = display;
  info.supportsHevc = hevcEncoderAvailable();
  info.supportsProres = proResEncoderAvailable();
  return info;
}

LaunchAtLoginStatus SystemIntegration::launchAtLoginStatus() {
  return statusOf(xdg::readAutostartState(xdg::autostartEntryPath()));
}

NativeResult<LaunchAtLoginStatus> SystemIntegration::setLaunchAtLogin(const SetLaunchAtLoginParams& params) {
  const auto entry = xdg::autostartEntryPath();
  const auto state = xdg::readAutostartState(entry);
  // Starts out as success, so a request for the state already in place passes the check below
  // without touching the entry.
  std::expected<void, std::string> changed;
  if (params.enabled && state != xdg::AutostartState::enabled) {
    changed = xdg::writeAutostartEntry(entry, xdg::currentExecutable());
  } else if (!params.enabled && state != xdg::AutostartState::notRegistered) {
    // Switching off tests for notRegistered rather than enabled, so an entry that exists but isn't
    // enabled is removed too.
    changed = xdg::removeAutostartEntry(entry);
  }
  if (!changed) {
    return fail(ErrorCode::invalidState, "The system didn't accept the login item change: " + changed.error() +
                                             ". You can manage it in your desktop's startup applications.");
  }
  Log::permissions().info("Launch at login set to {}", params.enabled);
  return statusOf(xdg::readAutostartState(entry));
}

NativeStatus SystemIntegration::shareFiles(const ShareFilesParams& params) {
  std::vector<std::filesystem::path> files;
  for (const auto& path : params.paths) {
    auto url = validatedFileURL(path, "path");
    if (!url) return std::unexpected(url.error());
    std::error_code ec;
    // The overload with an error code doesn't throw; a path that can't be examined is answered
    // like a missing one. The first bad path ends the whole request before any menu is shown.
    if (!std::filesystem::exists(*url, ec)) return fail(ErrorCode::ioError, "File does not exist");
    files.push_back(*url);
  }
  if (params.paths.empty()) return fail(ErrorCode::invalidRequest, "Nothing to share");
  std::optional<gtk::Anchor> anchor;
  if (params.anchor)
    anchor = gtk::Anchor{params.anchor->x, params.anchor->y, params.anchor->width, params.anchor->height};
  // The list and the anchor are held by value in the lambda, so it doesn't depend on this
  // function's locals when it runs on the main thread.
  return onMain([files = std::move(files), anchor] { return gtk::showShareMenu(files, anchor); });
}

}  // namespace kovane::native
