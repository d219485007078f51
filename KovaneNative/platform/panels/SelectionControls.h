#pragma once

// The area selection's control panel: Cancel, Full Screen, the aspect ratio, the size in pixels
// (two fields the user types into), Clipboard (screenshots only) and the confirm button. It floats
// above the overlays on the active display and hands every action to its owner. Keys reach it
// through the overlays while a field is being edited. Main thread only.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "bridge/Models.h"
#include "panels/SelectionControlsLayout.h"
#include "platform/panels/PanelWindow.h"

namespace kovane::native::panels::gtk {

class SelectionControls {
 public:
  struct Actions {
    std::function<void()> cancel;
    std::function<void()> fullScreen;
    std::function<void()> confirm;
    std::function<void()> clipboard;
    std::function<void(AspectRatioOption)> aspect;
    // The two fields' values when one is committed (Return): none for an empty or unreadable text.
    std::function<void(std::optional<std::int64_t>, std::optional<std::int64_t>)> size;
    // The pointer's motion and release over the panel: a drag begun on an overlay goes on, and
    // ends, wherever the pointer is.
    std::function<void(const PanelWindow::PointerEvent&)> pointerMoved;
    std::function<void(const PanelWindow::PointerEvent&)> pointerReleased;
  };

  SelectionControls(AspectRatioOption aspect, SelectionPurpose purpose, Actions actions);
  ~SelectionControls();

  Size size() const;
  void place(Point origin);
  void show();

  void setControlsEnabled(bool enabled);
  // Shows the size unless a field is being edited; none empties the fields.
  void showPixelSize(std::optional<std::int64_t> width, std::optional<std::int64_t> height);
  void setAspect(AspectRatioOption aspect);

  bool editing() const { return editing_ >= 0; }
  // A key while a field is being edited; true when the field took it.
  bool key(const PanelWindow::KeyEvent& e);

 private:
  void paint(cairo_t* cr, Size size);
  std::vector<AccessibleControl> accessibleControls() const;
  void press(Point p);
  void commit();

  AspectRatioOption aspect_;
  SelectionPurpose purpose_;
  Actions actions_;
  SelectionControlsLayout layout_;
  bool enabled_ = false;
  std::string fields_[2];
  int editing_ = -1;  // the field being typed into
  std::unique_ptr<PanelWindow> window_;
};

}  // namespace kovane::native::panels::gtk
