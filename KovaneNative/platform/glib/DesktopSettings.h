#pragma once

namespace kovane::native::glib {

// Launches the desktop's settings application (the first one installed of the known desktops');
// false when none is installed or it does not start. Main thread only.
bool openDesktopSettings();

}  // namespace kovane::native::glib
