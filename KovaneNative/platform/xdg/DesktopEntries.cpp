/*
 * Finds the installed application behind a window and loads its icon as a square BGRA picture. The
 * window's class and instance names are matched against the desktop entries known to GIO, which
 * yields a display name and an icon that is either a theme name or a file path. The loader accepts
 * both forms: it looks a name up in the icon directories, scales the file to fit and centres it on
 * a transparent square.
 */
#include "platform/xdg/DesktopEntries.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gio/gdesktopappinfo.h>
#include <gio/gio.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <vector>

#include "platform/draw/PixbufFile.h"

namespace kovane::native::xdg {
namespace {

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

// g_app_info_get_all hands over the list together with a reference to each element, so both must
// be released.
struct ListFree {
  void operator()(GList* list) const { g_list_free_full(list, g_object_unref); }
};

// The order is the priority: the user's own directories come before the system's, and the first
// root with a usable file wins.
std::vector<std::filesystem::path> iconRoots() {
  std::vector<std::filesystem::path> roots;
  const char* home = std::getenv("HOME");
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  if (dataHome != nullptr && dataHome[0] != '\0') {
    roots.emplace_back(std::filesystem::path(dataHome) / "icons");
  } else if (home != nullptr && home[0] != '\0') {
    roots.emplace_back(std::filesystem::path(home) / ".local/share/icons");
  }
  if (home != nullptr && home[0] != '\0') roots.emplace_back(std::filesystem::path(home) / ".icons");
  std::string dirs = std::getenv("XDG_DATA_DIRS") != nullptr ? std::getenv("XDG_DATA_DIRS") : "";
  if (dirs.empty()) dirs = "/usr/local/share:/usr/share";
  std::size_t start = 0;
  // Empty parts are skipped: "/a::/b" gives /a/icons and /b/icons. After the last part, start
  // moves past the end and the loop stops.
  while (start <= dirs.size()) {
    auto end = dirs.find(':', start);
    if (end == std::string::npos) end = dirs.size();
    if (end > start) roots.emplace_back(std::filesystem::path(dirs.substr(start, end - start)) / "icons");
    start = end + 1;
  }
  return roots;
}

// The file of an icon name: the smallest bitmap at least `size` big, else the largest, else a
// scalable one, else a loose file in /usr/share/pixmaps.
std::optional<std::filesystem::path> findIconFile(std::string_view name, int size) {
  // Must stay ascending: the first hit of at least the wanted size is then the smallest such one,
  // and the last hit is the largest.
  static constexpr int kSizes[] = {16, 22, 24, 32, 48, 64, 96, 128, 256, 512};
  // Passing an error code keeps missing or unreadable directories from throwing; they simply count
  // as not found.
  std::error_code ec;
  for (const auto& root : iconRoots()) {
    for (const char* theme : {"hicolor", "Adwaita"}) {
      const auto base = root / theme;
      if (!std::filesystem::is_directory(base, ec)) continue;
      std::optional<std::filesystem::path> larger;
      std::optional<std::filesystem::path> largest;
      for (int s : kSizes) {
        const auto file = base / (std::to_string(s) + "x" + std::to_string(s)) / "apps" / (std::string(name) + ".png");
        if (!std::filesystem::is_regular_file(file, ec)) continue;
        if (s >= size && !larger) larger = file;
        largest = file;
      }
      // For size 40 with 32, 64 and 128 present this is the 64 file. With only 32 present, the
      // scalable file is tried next and the 32 one is used if there is none. Later roots are not
      // searched for a better fit.
      if (larger) return larger;
      const auto scalable = base / "scalable" / "apps" / (std::string(name) + ".svg");
      if (std::filesystem::is_regular_file(scalable, ec)) return scalable;
      if (largest) return largest;
    }
  }
  for (const char* ext : {".png", ".svg", ".xpm"}) {
    const auto file = std::filesystem::path("/usr/share/pixmaps") / (std::string(name) + ext);
    if (std::filesystem::is_regular_file(file, ec)) return file;
  }
  return std::nullopt;
}

}  // namespace

std::optional<DesktopApp> desktopAppForWindowClass(std::string_view instance, std::string_view className) {
  const std::string wantedClass = lower(className);
  const std::string wantedInstance = lower(instance);
  std::unique_ptr<GList, ListFree> apps(g_app_info_get_all());
  std::optional<DesktopApp> byFileName;
  for (GList* item = apps.get(); item != nullptr; item = item->next) {
    auto* info = static_cast<GAppInfo*>(item->data);
    if (!G_IS_DESKTOP_APP_INFO(info)) continue;
    DesktopApp app;
    app.name = g_app_info_get_name(info) != nullptr ? g_app_info_get_name(info) : "";
    if (GIcon* icon = g_app_info_get_icon(info); icon != nullptr) {
      if (G_IS_THEMED_ICON(icon)) {
        const gchar* const* names = g_themed_icon_get_names(G_THEMED_ICON(icon));
        // Themed icons list their names from most to least specific; only the first is kept.
        if (names != nullptr && names[0] != nullptr) app.icon = names[0];
      } else if (G_IS_FILE_ICON(icon)) {
        if (gchar* path = g_file_get_path(g_file_icon_get_file(G_FILE_ICON(icon)))) {
          app.icon = path;
          g_free(path);
        }
      }
    }
    const char* wmClass = g_desktop_app_info_get_startup_wm_class(G_DESKTOP_APP_INFO(info));
    // A declared window class is the stronger sign and ends the search at once, while a file name
    // match is only remembered, because a later entry may still declare the class.
    if (wmClass != nullptr && (lower(wmClass) == wantedClass || lower(wmClass) == wantedInstance)) return app;
    std::string id = g_app_info_get_id(info) != nullptr ? lower(g_app_info_get_id(info)) : "";
    // Drops the 8 characters of ".desktop", so "firefox.desktop" is compared as "firefox".
    if (id.ends_with(".desktop")) id.resize(id.size() - 8);
    // The first file name match is kept. An empty id is excluded because it would equal the empty
    // class of a window that sets none.
    if (!byFileName && !id.empty() && (id == wantedClass || id == wantedInstance)) byFileName = app;
  }
  return byFileName;
}

std::optional<image::BgraImage> loadIcon(std::string_view icon, int size) {
  if (icon.empty() || size <= 0) return std::nullopt;
  std::optional<std::filesystem::path> file;
  if (icon.front() == '/') {
    file = std::filesystem::path(icon);
  } else {
    file = findIconFile(icon, size);
  }
  if (!file) return std::nullopt;
  // Fitted into the square, keeping its shape, as GdkPixbuf's own scaled loading does.
  const draw::PictureSizing fitted = [size](int width, int height) {
    // The longer side becomes size and the other follows, rounded: for size 48, a 100 by 50
    // picture becomes 48 by 24. A 1000 by 1 picture would round to a height of 0, so the shorter
    // side is held at 1 or more.
    if (static_cast<double>(height) * size > static_cast<double>(width) * size) {
      return draw::PixelSize{std::max(1, static_cast<int>(0.5 + static_cast<double>(width) * size / height)), size};
    }
    return draw::PixelSize{size, std::max(1, static_cast<int>(0.5 + static_cast<double>(height) * size / width))};
  };
  auto loaded = draw::readPicture(*file, fitted);
  if (!loaded) return std::nullopt;
  // Returns a new pixbuf that this function must release. A picture without alpha becomes opaque,
  // so the copy below can rely on four bytes per pixel.
  GdkPixbuf* rgba = gdk_pixbuf_add_alpha(loaded->get(), FALSE, 0, 0, 0);
  if (rgba == nullptr) return std::nullopt;
  const int w = gdk_pixbuf_get_width(rgba);
  const int h = gdk_pixbuf_get_height(rgba);
  const int stride = gdk_pixbuf_get_rowstride(rgba);
  const guchar* pixels = gdk_pixbuf_read_pixels(rgba);
  image::BgraImage out;
  out.width = size;
  out.height = size;
  // Zeroed pixels are fully transparent and form the margins around a picture that is not square.
  out.pixels.assign(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4, 0);
  // A 48 by 24 picture in a 48 square gets left 0 and top 12.
  const int left = (size - w) / 2;
  const int top = (size - h) / 2;
  for (int y = 0; y < h && y + top < size; ++y) {
    for (int x = 0; x < w && x + left < size; ++x) {
      // Rows are stride bytes apart, which can be more than w * 4 because of padding.
      const guchar* in = pixels + static_cast<std::ptrdiff_t>(y) * stride + x * 4;
      std::uint8_t* px = out.pixels.data() + (static_cast<std::size_t>(y + top) * size + (x + left)) * 4;
      // GdkPixbuf stores red first and the result blue first, so those two swap; alpha is straight
      // on both sides.
      px[0] = in[2];
      px[1] = in[1];
      px[2] = in[0];
      px[3] = in[3];
    }
  }
  g_object_unref(rgba);
  return out;
}

}  // namespace kovane::native::xdg
