// Where each access is granted on this desktop, in the one sentence every screen shows for it: an
// X11 session needs nothing more for the screen, the sound server decides the microphone, and the
// video devices' permissions decide the camera.

export const permissionGuidance = {
  screen_recording:
    "Allow kovane capture by signing in to an X11 session, which needs nothing more to record the screen, then relaunch the app.",
  microphone:
    "Allow kovane capture in the sound settings, with the sound server (PulseAudio or PipeWire) running, or record without the microphone.",
  camera:
    "Allow kovane capture by adding your user to the video group (or giving it access to the camera's device file), then sign out and back in.",
} as const;
