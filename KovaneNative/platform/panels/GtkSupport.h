#pragma once

// What every panel window needs of GTK: the toolkit started once on the main thread, owners for
// its objects, and the desktop's answers (compositing, animations, the bell). Main thread only.

#include <gtk/gtk.h>

#include <memory>
#include <utility>

namespace kovane::native::panels::gtk {

// Starts GTK on the display the process was given; false when there is none. Idempotent: the
// shell has usually started it already.
bool ensureStarted();

// Whether a compositing manager draws windows with their alpha; without one clear pixels show black.
bool composited();

// The desktop's "reduce motion": animations switched off in GTK's settings.
bool reduceMotion();

void beep();

// Holds one reference to a GObject.
template <class T>
class Ref {
 public:
  Ref() = default;
  static Ref adopt(T* object) {
    Ref ref;
    ref.object_ = object;
    return ref;
  }
  static Ref share(T* object) {
    if (object != nullptr) g_object_ref(object);
    return adopt(object);
  }
  Ref(const Ref& other) : object_(other.object_) {
    if (object_ != nullptr) g_object_ref(object_);
  }
  Ref(Ref&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
  Ref& operator=(Ref other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() {
    if (object_ != nullptr) g_object_unref(object_);
  }
  T* get() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

struct CairoDestroy {
  void operator()(cairo_t* cr) const { cairo_destroy(cr); }
};
struct SurfaceDestroy {
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
struct RegionDestroy {
  void operator()(cairo_region_t* region) const { cairo_region_destroy(region); }
};
using CairoPtr = std::unique_ptr<cairo_t, CairoDestroy>;
using SurfacePtr = std::unique_ptr<cairo_surface_t, SurfaceDestroy>;
using RegionPtr = std::unique_ptr<cairo_region_t, RegionDestroy>;

}  // namespace kovane::native::panels::gtk
