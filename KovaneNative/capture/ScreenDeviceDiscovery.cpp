/*
 * Lists the capture devices that show another device's picture and turns the result into a status
 * with guidance for the user. enumerateScreenDevices gathers the facts through one shared
 * discovery object, and screenDeviceList decides from its arguments alone. The object remembers
 * when devices were first allowed, which separates a device still being searched for from one that
 * refuses this user. Its lock covers that flag and time and is not held while devices are listed.
 */
#include "capture/ScreenDeviceDiscovery.h"

#include <algorithm>
#include <cctype>

#include "platform/v4l2/CaptureDevices.h"

namespace kovane::native {
namespace {

// Seconds after enabling during which a cabled but invisible device may still appear.
constexpr double kGraceSeconds = 4.0;

// Lowers byte by byte; the unsigned char parameter keeps std::tolower defined for bytes above 127.
std::string lowered(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
  return text;
}

// The words in the name or model decide the kind first, and the shape only when neither word
// occurs.
ScreenDeviceInfo describe(const ScreenDeviceCandidate& c) {
  ScreenDeviceInfo info{c.id, c.name, ScreenDeviceKind::phone, 0, 0};
  const std::string s = lowered(c.name + " " + c.modelID);
  if (s.find("ipad") != std::string::npos) {
    info.kind = ScreenDeviceKind::tablet;
  } else if (s.find("iphone") != std::string::npos) {
    info.kind = ScreenDeviceKind::phone;
  } else {
    const double longer = static_cast<double>(std::max(c.width, c.height));
    const double shorter = std::max(static_cast<double>(std::min(c.width, c.height)), 1.0);
    // Orientation doesn't matter, as the longer side is divided by the shorter: 2048 x 1536 gives
    // 1.33, a tablet, and 1920 x 1080 gives 1.78, a phone. An unknown size of 0 x 0 gives 0 and so
    // counts as a tablet.
    info.kind = longer / shorter < 1.6 ? ScreenDeviceKind::tablet : ScreenDeviceKind::phone;
  }
  // Both sides must be known; if either is missing, the pair is replaced by a portrait default for
  // the kind.
  if (c.width > 0 && c.height > 0) {
    info.width = c.width;
    info.height = c.height;
  } else if (info.kind == ScreenDeviceKind::tablet) {
    info.width = 2048;
    info.height = 2732;
  } else {
    info.width = 1170;
    info.height = 2532;
  }
  return info;
}

}  // namespace

bool isDeviceScreen(const ScreenDeviceCandidate& c) {
  return c.showsAnotherDevice;
}

std::optional<ScreenDeviceNode> screenDeviceNode(const std::string& deviceId) {
  // A camera's identifier finds a node too, but is answered like a device that isn't connected.
  auto node = v4l2::findCaptureNode(deviceId);
  if (!node || !node->showsAnotherDevice) return std::nullopt;
  return ScreenDeviceNode{node->path, node->sysfsDevice, node->sysfsUsbDevice};
}

SystemScreenDeviceDiscovery& SystemScreenDeviceDiscovery::shared() {
  // Allocated once and never deleted, so threads still running at exit can go on using it.
  static SystemScreenDeviceDiscovery* discovery = new SystemScreenDeviceDiscovery();
  return *discovery;
}

bool SystemScreenDeviceDiscovery::allowScreenCaptureDevices() {
  // Only the first call sets the time. Setting it on each call would restart the grace period with
  // every listing.
  if (!allowed) {
    allowed = true;
    allowedAt = std::chrono::steady_clock::now();
  }
  return true;
}

std::vector<ScreenDeviceCandidate> SystemScreenDeviceDiscovery::candidates() const {
  std::vector<ScreenDeviceCandidate> out;
  // The identifier is the bus information, or the node's path when that is empty; screenDeviceNode
  // is later given the same text to find the node.
  for (const auto& node : v4l2::listCaptureDevices()) {
    // A capture node carries video only; its sound, if any, is a sound card of its own.
    out.push_back({node.busInfo.empty() ? node.path : node.busInfo, node.card, node.driver, false, node.width,
                   node.height, node.showsAnotherDevice});
  }
  return out;
}

std::vector<std::string> SystemScreenDeviceDiscovery::usbDeviceNames() const {
  return v4l2::refusedCaptureDeviceNames();
}

ScreenDeviceList screenDeviceList(bool allowed, const std::vector<ScreenDeviceCandidate>& candidates,
                                  const std::vector<std::string>& usbNames, std::optional<double> secondsSinceAllowed) {
  ScreenDeviceList list;
  if (!allowed) {
    list.status = ScreenDeviceStatus::unavailable;
    list.guidance =
        "The system didn't let kovane capture see video capture devices. Quit and reopen the app, then try again.";
    return list;
  }
  for (const auto& candidate : candidates) {
    if (isDeviceScreen(candidate)) list.devices.push_back(describe(candidate));
  }
  if (!list.devices.empty()) {
    list.status = ScreenDeviceStatus::ready;
    return list;
  }
  if (usbNames.empty()) {
    list.status = ScreenDeviceStatus::notFound;
    list.guidance =
        "Connect your video capture device to this computer with a cable that carries data, then unlock it.";
    return list;
  }
  const std::string& name = usbNames.front();
  // At 3.9 seconds the answer is still searching, at 4.0 it is needsTrust. Without a time it stays
  // searching.
  if (secondsSinceAllowed && *secondsSinceAllowed >= kGraceSeconds) {
    list.status = ScreenDeviceStatus::needsTrust;
    list.guidance = name +
                    " is connected but not sharing its picture with you. Add your user to the video group (or let "
                    "it open the device's file in /dev), then sign out and back in.";
  } else {
    list.status = ScreenDeviceStatus::searching;
    list.guidance = "Looking for " + name + "\u2026";
  }
  return list;
}

ScreenDeviceList enumerateScreenDevices() {
  auto& discovery = SystemScreenDeviceDiscovery::shared();
  bool allowed = false;
  {
    // The inner scope releases the mutex before the second guard below takes it again; std::mutex
    // can't be locked twice by one thread.
    std::lock_guard guard(discovery.lock);
    allowed = discovery.allowScreenCaptureDevices();
  }
  if (!allowed) return screenDeviceList(false, {}, {}, std::nullopt);
  const auto candidates = discovery.candidates();
  std::vector<std::string> usbNames;
  std::optional<double> elapsed;
  bool anyScreen = std::any_of(candidates.begin(), candidates.end(), isDeviceScreen);
  // Refused devices matter only when there is nothing to show. Otherwise the names and time stay
  // empty, and screenDeviceList answers ready without reading them.
  if (!anyScreen) {
    usbNames = discovery.usbDeviceNames();
    std::lock_guard guard(discovery.lock);
    if (discovery.allowed) {
      elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - discovery.allowedAt).count();
    }
  }
  return screenDeviceList(true, candidates, usbNames, elapsed);
}

}  // namespace kovane::native
