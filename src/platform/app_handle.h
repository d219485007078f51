#pragma once

// The shell's application handle, for the few host operations that need it directly (dialogs,
// updates). Set once by the setup hook; null before that (and in headless tools).

namespace kovane::shell {
class AppHandle;
}

namespace kovane::platform {

shell::AppHandle* app_handle();
void set_app_handle(shell::AppHandle* handle);

}  // namespace kovane::platform
