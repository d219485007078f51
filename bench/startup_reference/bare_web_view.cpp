// The start-up benchmark's reference: the least a WebKitGTK program does to show a page. One window
// of the main window's size holding one web view, painted as the program paints where OpenGL would
// run on the processor (no buffer-sharing renderer, no OpenGL), loading a small page with a heading,
// some text and a picture. Quits on SIGTERM.
#include <glib-unix.h>
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <time.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr const char* kPage = R"HTML(<!doctype html>
<html lang="en"><head><meta charset="UTF-8"><title>reference</title>
<style>body { font: 13px sans-serif; margin: 48px; background: #f7f7f5; color: #1c1c1f; }
.card { border: 1px solid #14140f17; border-radius: 16px; padding: 16px; margin-top: 16px; background: #fff; }</style>
</head><body>
<h1>Record. Capture. Create.</h1>
<p>A small page: a heading, a few lines of text and a picture.</p>
<div class="card"><svg width="48" height="48" viewBox="0 0 48 48"><circle cx="24" cy="24" r="20" fill="#0070ab"/></svg>
<p>Recent recordings</p></div>
</body></html>)HTML";

// Its milestones in the program's form, which the benchmark reads beside the program's.
void mark(const char* what) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  std::fprintf(stderr, "kovane-startup %lld.%06ld %s\n", static_cast<long long>(now.tv_sec), now.tv_nsec / 1000, what);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer) {
  if (event == WEBKIT_LOAD_STARTED) mark("load started");
  if (event == WEBKIT_LOAD_COMMITTED) mark("load committed");
  if (event == WEBKIT_LOAD_FINISHED) mark("load finished");
}

gboolean quit(gpointer) {
  gtk_main_quit();
  return G_SOURCE_REMOVE;
}

}  // namespace

int main(int argc, char** argv) {
  mark("main");
  setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 1);
  gtk_init(&argc, &argv);
  mark("gtk initialised");
  g_unix_signal_add(SIGTERM, quit, nullptr);
  WebKitSettings* settings = webkit_settings_new();
  webkit_settings_set_hardware_acceleration_policy(settings, WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
  GtkWidget* view = webkit_web_view_new_with_settings(settings);
  g_object_unref(settings);
  g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), nullptr);
  mark("view made");
  webkit_web_view_load_html(WEBKIT_WEB_VIEW(view), kPage, "about:blank");
  mark("page load asked for");
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  gtk_window_set_default_size(GTK_WINDOW(window), 1280, 820);
  gtk_window_set_position(GTK_WINDOW(window), GTK_WIN_POS_CENTER);
  gtk_container_add(GTK_CONTAINER(window), view);
  g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
  gtk_widget_show_all(window);
  mark("window shown");
  gtk_main();
  return 0;
}
