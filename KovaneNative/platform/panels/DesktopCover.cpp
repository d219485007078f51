// The desktop cover: one window per display over the desktop's icons and under every ordinary
// window, showing the desktop's picture as the desktop draws it, so that a capture shows an empty
// desktop. Its windows are the ones of this program that captures include. Main thread only.
#include <gio/gio.h>
#include <xcb/xcb.h>

#include <cctype>
#include <cstdlib>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "panels/OverlayPanels.h"
#include "panels/PanelPlacement.h"
#include "platform/panels/Displays.h"
#include "platform/panels/Drawing.h"
#include "platform/panels/GtkSupport.h"
#include "platform/panels/PanelWindow.h"
#include "platform/panels/Pictures.h"
#include "platform/x11/Connection.h"
#include "platform/x11/OwnWindows.h"
#include "platform/x11/Properties.h"

namespace kovane::native {
namespace {

using namespace panels::gtk;
using panels::Size;

// What the desktop shows: a colour and, when it has one, a picture and how it fills the display.
struct Wallpaper {
  Colour fill{0, 0, 0, 1};
  SurfacePtr picture;
  std::optional<panels::PictureGravity> gravity = panels::PictureGravity::aspectFill;
  bool fromRootPixmap = false;  // the picture already covers the whole root window, pixel for pixel
};

// What the cover shows when the desktop's picture cannot be known.
constexpr Colour kNeutral{0.24, 0.24, 0.25, 1};

Colour parseColour(const char* text) {
  GdkRGBA rgba{};
  if (text != nullptr && gdk_rgba_parse(&rgba, text)) return Colour{rgba.red, rgba.green, rgba.blue, 1};
  return Colour{0, 0, 0, 1};
}

// Where a desktop keeps its wallpaper in GSettings: the schema, and whether its picture key holds
// a URI or a plain path.
struct BackgroundSchema {
  const char* schema;
  const char* pictureKey;
  bool pictureIsUri;
};

// The schema of the desktop that runs (XDG_CURRENT_DESKTOP, a colon-separated list), when it is one
// that keeps its wallpaper there; a schema merely installed says nothing about the running desktop.
std::optional<BackgroundSchema> runningDesktopSchema() {
  const char* current = std::getenv("XDG_CURRENT_DESKTOP");
  if (current == nullptr) return std::nullopt;
  std::string_view names(current);
  while (!names.empty()) {
    const auto colon = names.find(':');
    std::string name(names.substr(0, colon));
    names = colon == std::string_view::npos ? std::string_view() : names.substr(colon + 1);
    for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (name == "gnome" || name == "gnome-classic" || name == "gnome-flashback" || name == "unity" ||
        name == "budgie") {
      return BackgroundSchema{"org.gnome.desktop.background", "picture-uri", true};
    }
    if (name == "x-cinnamon" || name == "cinnamon") {
      return BackgroundSchema{"org.cinnamon.desktop.background", "picture-uri", true};
    }
    if (name == "mate") return BackgroundSchema{"org.mate.background", "picture-filename", false};
  }
  return std::nullopt;
}

std::string settingText(GSettings* settings, const char* key) {
  gchar* text = g_settings_get_string(settings, key);
  std::string out = text != nullptr ? text : "";
  g_free(text);
  return out;
}

// The running desktop's own settings, when it keeps them in a schema that is installed.
std::optional<Wallpaper> desktopSettings() {
  const auto known = runningDesktopSchema();
  if (!known) return std::nullopt;
  GSettingsSchemaSource* source = g_settings_schema_source_get_default();
  if (source == nullptr) return std::nullopt;
  GSettingsSchema* schema = g_settings_schema_source_lookup(source, known->schema, TRUE);
  if (schema == nullptr) return std::nullopt;
  const bool complete = g_settings_schema_has_key(schema, "primary-color") &&
                        g_settings_schema_has_key(schema, "picture-options") &&
                        g_settings_schema_has_key(schema, known->pictureKey);
  g_settings_schema_unref(schema);
  if (!complete) return std::nullopt;
  Ref<GSettings> settings = Ref<GSettings>::adopt(g_settings_new(known->schema));
  Wallpaper out;
  out.fill = parseColour(settingText(settings.get(), "primary-color").c_str());
  const std::string options = settingText(settings.get(), "picture-options");
  out.gravity = panels::pictureGravity(options.empty() ? "zoom" : options);
  const std::string picture = settingText(settings.get(), known->pictureKey);
  if (out.gravity && !picture.empty()) {
    // A wallpaper that cannot be read leaves the cover in the desktop's colour.
    const NativeError unreadable(ErrorCode::ioError, "the wallpaper could not be read");
    if (!known->pictureIsUri) {
      if (auto loaded = loadPicture(picture, unreadable)) out.picture = std::move(*loaded);
    } else if (gchar* path = g_filename_from_uri(picture.c_str(), nullptr, nullptr)) {
      if (auto loaded = loadPicture(path, unreadable)) out.picture = std::move(*loaded);
      g_free(path);
    }
  }
  return out;
}

// The picture a desktop without those settings leaves on the root window (_XROOTPMAP_ID).
std::optional<Wallpaper> rootPixmap() {
  auto connection = x11::Connection::shared();
  if (!connection) return std::nullopt;
  x11::Connection& c = **connection;
  const auto ids = x11::property(c, c.root(), c.atom("_XROOTPMAP_ID"), 1).cardinals();
  if (ids.empty() || ids.front() == 0) return std::nullopt;
  const xcb_screen_t* screen = c.screen();
  std::unique_ptr<xcb_get_image_reply_t, decltype(&std::free)> image(
      xcb_get_image_reply(c.raw(),
                          xcb_get_image(c.raw(), XCB_IMAGE_FORMAT_Z_PIXMAP, ids.front(), 0, 0, screen->width_in_pixels,
                                        screen->height_in_pixels, ~0u),
                          nullptr),
      &std::free);
  if (!image || image->depth < 24) return std::nullopt;
  const int length = xcb_get_image_data_length(image.get());
  const std::size_t expected = std::size_t{screen->width_in_pixels} * screen->height_in_pixels * 4;
  if (length < 0 || static_cast<std::size_t>(length) < expected) return std::nullopt;
  auto picture = std::make_shared<image::BgraImage>();
  picture->width = screen->width_in_pixels;
  picture->height = screen->height_in_pixels;
  const std::uint8_t* data = xcb_get_image_data(image.get());
  picture->pixels.assign(data, data + expected);
  Wallpaper out;
  out.picture = surfaceOf(picture);
  out.fromRootPixmap = out.picture != nullptr;
  return out.picture ? std::optional<Wallpaper>(std::move(out)) : std::nullopt;
}

class Cover {
 public:
  bool setHidden(bool hidden) {
    if (hidden && !windows_.empty()) return false;
    if (hidden) {
      if (!ensureStarted()) return false;
      wallpaper_ = desktopSettings();
      if (!wallpaper_) wallpaper_ = rootPixmap();
      if (!wallpaper_) wallpaper_ = Wallpaper{kNeutral, nullptr, std::nullopt, false};
      for (const auto& screen : screens()) {
        PanelWindow::Handlers handlers;
        handlers.draw = [this, screen](cairo_t* cr, Size size) { paint(cr, size, screen); };
        // Clicks stop here rather than reach the desktop's icons.
        handlers.press = [](const PanelWindow::PointerEvent&) {};
        auto window = std::make_unique<PanelWindow>(
            PanelWindow::Options{PanelWindow::Kind::desktop, 0, "Desktop cover", false, 0}, screen.frame,
            std::move(handlers));
        windows_.push_back(std::move(window));
      }
      for (auto& window : windows_) window->show();
    } else {
      windows_.clear();
      wallpaper_.reset();
    }
    std::set<std::uint32_t> ids;
    for (const auto& window : windows_) ids.insert(window->xid());
    x11::setDesktopCoverWindows(std::move(ids));
    return hidden;
  }

 private:
  void paint(cairo_t* cr, Size size, const panels::Screen& screen) {
    if (!wallpaper_) return;
    setColour(cr, wallpaper_->fill);
    cairo_paint(cr);
    if (!wallpaper_->picture) return;
    if (wallpaper_->fromRootPixmap) {
      // The root's picture, cut to this display: one pixel a device pixel.
      cairo_save(cr);
      cairo_scale(cr, 1 / screen.scale, 1 / screen.scale);
      cairo_set_source_surface(cr, wallpaper_->picture.get(), -screen.frame.x * screen.scale,
                               -screen.frame.y * screen.scale);
      cairo_paint(cr);
      cairo_restore(cr);
      return;
    }
    if (wallpaper_->gravity) {
      paintPicture(cr, wallpaper_->picture.get(), Rect{0, 0, size.width, size.height}, *wallpaper_->gravity);
    }
  }

  std::vector<std::unique_ptr<PanelWindow>> windows_;
  std::optional<Wallpaper> wallpaper_;
};

Cover& cover() {
  static auto* instance = new Cover();
  return *instance;
}

}  // namespace

DesktopCover& DesktopCover::shared() {
  static auto* instance = new DesktopCover();
  return *instance;
}

NativeResult<bool> DesktopCover::setHidden(bool hidden) {
  return cover().setHidden(hidden);
}

}  // namespace kovane::native
