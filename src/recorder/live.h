#pragma once

// What the user changes while a recording runs: pause and resume, the microphone (muted or
// switched on) and the camera overlay (hidden or switched on). Each takes the operation lock and
// returns the snapshot after the change.

#include "core/core.h"
#include "errors/app_error.h"
#include "platform/native/system.h"
#include "recorder/snapshot.h"
#include "recorder/state_machine.h"
#include "runtime/runtime.h"

namespace kovane::recorder {

// Pause with "pause_capture" or Resume with "resume_capture": checked before the native call and
// again when the new state is stored.
runtime::Task<AppResult<RecorderSnapshot>> set_paused(CoreRef core, RecorderEvent event);

runtime::Task<AppResult<RecorderSnapshot>> toggle_microphone(CoreRef core);

// Outside a recording it flips the camera default in the settings instead.
runtime::Task<AppResult<RecorderSnapshot>> toggle_camera_overlay(CoreRef core);

// Asks for a permission that was never decided; anything but granted is `code` with its sentence.
runtime::Task<AppStatus> ensure_permission(CoreRef core, native::PermissionKind kind, AppErrorCode code);

// Makes the sources switched on during a recording the default for later ones; never switches a
// source off. A failed save is logged.
void remember_audio_choice(const CoreRef& core, bool microphone_on, bool system_audio_on);

// Pushes the toolbar's state while a recording runs; failures are dropped.
runtime::Task<void> update_toolbar(CoreRef core);

}  // namespace kovane::recorder
