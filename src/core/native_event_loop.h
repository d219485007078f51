#pragma once

// The one consumer of the native event channel. The loop runs as a long-lived task on the task
// pool and dispatches events strictly one after another; the dispatcher never waits for the
// recorder's operation lock, a native call or the page: longer work goes to tasks of its own.

#include <optional>
#include <string_view>

#include "core/core.h"
#include "core/native_event_payloads.h"
#include "platform/actions.h"
#include "platform/native/events.h"
#include "recorder/recorder.h"
#include "runtime/runtime.h"

namespace kovane {

// Ends when the channel is closed.
runtime::Task<void> native_event_loop(native::NativeEventReceiver receiver, CoreRef core);

void dispatch_native_event(const CoreRef& core, native::NativeEvent event);

// The recording toolbar's action names; texts are compared exactly.
std::optional<actions::Action> toolbar_action(std::string_view text);

// The session's metrics after one metrics event: the event's figures, the bitrate measured from
// the last sample at least half a second back, and the free space and its level kept as they were
// (the dispatcher puts the free space read with the event in their place).
recorder::RecorderMetrics merge_capture_metrics(const std::optional<recorder::RecorderMetrics>& current,
                                                std::optional<recorder::BitrateSample>& sample,
                                                const CaptureMetricsEvent& event);

}  // namespace kovane
