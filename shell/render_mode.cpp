/*
 * Gathers facts about the display and the graphics device and decides from them whether OpenGL
 * would run on the processor. Reading and deciding are separate, so gl_is_software depends on
 * nothing but the facts it is given.
 */
#include "shell/render_mode.h"

#include <X11/Xlib.h>
#include <fcntl.h>
#include <gdk/gdkx.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

namespace kovane::shell {
namespace {

bool has_extension(Display* display, const char* name) {
  int opcode = 0;
  int event = 0;
  int error = 0;
  return XQueryExtension(display, name, &opcode, &event, &error) != 0;
}

bool render_node_opens() {
  // With the error code, a missing /dev/dri yields an empty range instead of an exception, and the
  // answer is false.
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    if (!entry.path().filename().string().starts_with("renderD")) continue;
    // Opening the node tests permission as well as presence.
    const int fd = ::open(entry.path().c_str(), O_RDWR | O_CLOEXEC);
    if (fd >= 0) {
      ::close(fd);
      return true;
    }
  }
  return false;
}

}  // namespace

bool gl_is_software(const GraphicsFacts& facts) {
  return facts.forced_software || !facts.direct_rendering || !facts.render_node;
}

GraphicsFacts read_graphics_facts(const std::function<const char*(const char*)>& env) {
  GraphicsFacts facts;
  const char* forced = env("LIBGL_ALWAYS_SOFTWARE");
  // Unset, empty, "0" and "false" all mean not forced; "1" or other text means forced.
  facts.forced_software = forced && *forced && std::string_view(forced) != "0" && std::string_view(forced) != "false";
  GdkDisplay* display = gdk_display_get_default();
  if (display && GDK_IS_X11_DISPLAY(display)) {
    Display* x = GDK_DISPLAY_XDISPLAY(display);
    facts.direct_rendering = has_extension(x, "DRI3") || has_extension(x, "DRI2");
  }
  facts.render_node = render_node_opens();
  return facts;
}

}  // namespace kovane::shell
