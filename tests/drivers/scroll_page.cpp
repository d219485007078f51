// A window over a tall page whose rows each have a colour of their own, scrolled a fixed number of
// rows by each wheel step, so that a test can tell exactly what a scrolling capture should join.
//
//   scroll-page TITLE X Y WIDTH HEIGHT STEP
//
// Row y of the page is the colour pageColour(y) below, which the tests compute the same way.
#include <gtk/gtk.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

struct Page {
  int height = 0;
  int step = 0;
  int offset = 0;
};

constexpr int kPageRows = 4000;

// Knuth's multiplicative hash of the row: red, green and blue from its three low bytes.
std::uint32_t pageColour(int row) {
  return static_cast<std::uint32_t>(row) * 2654435761u;
}

gboolean draw(GtkWidget* widget, cairo_t* cr, gpointer data) {
  const auto* page = static_cast<Page*>(data);
  const int width = gtk_widget_get_allocated_width(widget);
  for (int y = 0; y < page->height; ++y) {
    const std::uint32_t c = pageColour(page->offset + y);
    cairo_set_source_rgb(cr, (c & 0xFF) / 255.0, ((c >> 8) & 0xFF) / 255.0, ((c >> 16) & 0xFF) / 255.0);
    cairo_rectangle(cr, 0, y, width, 1);
    cairo_fill(cr);
  }
  return TRUE;
}

gboolean scrolled(GtkWidget* widget, GdkEventScroll* event, gpointer data) {
  auto* page = static_cast<Page*>(data);
  if (event->direction == GDK_SCROLL_DOWN) page->offset = std::min(page->offset + page->step, kPageRows - page->height);
  if (event->direction == GDK_SCROLL_UP) page->offset = std::max(page->offset - page->step, 0);
  gtk_widget_queue_draw(widget);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  gtk_init(&argc, &argv);
  if (argc != 7) {
    g_printerr("usage: scroll-page TITLE X Y WIDTH HEIGHT STEP\n");
    return 2;
  }
  static Page page{std::atoi(argv[5]), std::atoi(argv[6]), 0};
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_title(GTK_WINDOW(window), argv[1]);
  gtk_window_set_decorated(GTK_WINDOW(window), FALSE);
  gtk_window_set_default_size(GTK_WINDOW(window), std::atoi(argv[4]), page.height);
  gtk_window_move(GTK_WINDOW(window), std::atoi(argv[2]), std::atoi(argv[3]));
  GtkWidget* area = gtk_drawing_area_new();
  gtk_widget_add_events(area, GDK_SCROLL_MASK);
  g_signal_connect(area, "draw", G_CALLBACK(draw), &page);
  g_signal_connect(area, "scroll-event", G_CALLBACK(scrolled), &page);
  gtk_container_add(GTK_CONTAINER(window), area);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  gtk_main();
  return 0;
}
