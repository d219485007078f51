#pragma once

// How the web view should draw on this display. Where OpenGL would be run by the processor (an X
// server without direct rendering, such as a virtual frame buffer, or no render node), drawing
// through it means compiling every shader on the processor before the first picture; the web
// view's own processor painter shows the page sooner there.
//
// Threads: main thread, after GTK is initialised.

#include <functional>
#include <string_view>

namespace kovane::shell {

struct GraphicsFacts {
  bool forced_software = false;   // LIBGL_ALWAYS_SOFTWARE asks for software GL
  bool direct_rendering = false;  // the X server offers DRI3 or DRI2
  bool render_node = false;       // a GPU render node can be opened
};

// Whether GL on these facts would be drawn by the processor.
bool gl_is_software(const GraphicsFacts& facts);

// The facts of the default display and this machine.
GraphicsFacts read_graphics_facts(const std::function<const char*(const char*)>& env);

}  // namespace kovane::shell
