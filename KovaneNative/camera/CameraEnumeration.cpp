// enumerate_cameras: the capture nodes that show a camera picture (not another device's, as a
// capture card or loopback does), one record per device.

#include <set>

#include "camera/CameraServices.h"
#include "capture/SyntheticCamera.h"
#include "platform/v4l2/CaptureDevices.h"
#include "system/PermissionManager.h"

namespace kovane::native {

std::vector<CameraInfo> camerasFrom(const std::vector<v4l2::CaptureNode>& nodes) {
  std::vector<CameraInfo> out;
  std::set<std::string> listed;
  for (const auto& node : nodes) {
    const std::string id = node.busInfo.empty() ? node.path : node.busInfo;
    if (node.showsAnotherDevice) continue;
    if (!listed.insert(id).second) continue;
    out.push_back({id, node.card, node.model, out.empty(), node.builtIn ? CameraKind::builtIn : CameraKind::external});
  }
  return out;
}

NativeResult<std::vector<CameraInfo>> enumerateCameras() {
  if (syntheticCamera())
    return std::vector<CameraInfo>{{kSyntheticCameraId, "Synthetic camera", "synthetic", true, CameraKind::external}};
  return camerasFrom(v4l2::listCaptureDevices());
}

bool cameraAccessGranted() {
  static const auto session = makeSessionPermissionPlatform();
  return session->authorizationStatus(CaptureMedia::video) == CaptureAuthorization::authorized;
}

}  // namespace kovane::native
