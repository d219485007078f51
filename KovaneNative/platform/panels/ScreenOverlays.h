#pragma once

// The two full-screen overlays that read the pointer over every display, the area selection and
// the colour picker, run one at a time: each refuses to start while either runs. Main thread only.

namespace kovane::native::panels::gtk {

bool areaSelectionRunning();
bool colourPickerRunning();

}  // namespace kovane::native::panels::gtk
