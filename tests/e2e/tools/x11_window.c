/* Looks at and closes the top-level windows of one process on the X display, the way a window
 * manager would: `x11_window list <pid>` prints one JSON object per window, `x11_window close <id>`
 * sends WM_DELETE_WINDOW (what a title-bar close button does), `x11_window maximize <id>` and
 * `x11_window restore <id>` ask the window manager to maximise it or to take that back, `x11_window pixels <id> x,y...`
 * prints "r g b" for each point of what the X server shows of the window. `x11_window tray` stands in for
 * a desktop's system tray: it owns the screen's tray selection, prints "ready", then "docked" for each icon that asks
 * to be docked (none is drawn), until it is killed. */

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static long window_pid(Display* d, Window w, Atom pid_atom) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  long pid = -1;
  if (XGetWindowProperty(d, w, pid_atom, 0, 1, False, XA_CARDINAL, &type, &format, &count, &after, &data) == Success &&
      data && count == 1 && format == 32) {
    pid = (long)*(unsigned long*)data;
  }
  if (data) XFree(data);
  return pid;
}

/* Whether the window manager says the window is maximised both ways. */
static int is_maximized(Display* d, Window w) {
  Atom type;
  int format;
  unsigned long count, after;
  unsigned char* data = NULL;
  int found = 0;
  const Atom horz = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False);
  const Atom vert = XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False);
  if (XGetWindowProperty(d, w, XInternAtom(d, "_NET_WM_STATE", False), 0, 64, False, XA_ATOM, &type, &format, &count,
                         &after, &data) == Success &&
      data && format == 32) {
    for (unsigned long i = 0; i < count; ++i) {
      const Atom a = ((Atom*)data)[i];
      found |= a == horz ? 1 : a == vert ? 2 : 0;
    }
  }
  if (data) XFree(data);
  return found == 3;
}

static void print_json_string(const char* s) {
  putchar('"');
  for (; s && *s; ++s) {
    unsigned char c = (unsigned char)*s;
    if (c == '"' || c == '\\')
      printf("\\%c", c);
    else if (c < 0x20)
      printf("\\u%04x", c);
    else
      putchar(c);
  }
  putchar('"');
}

static void list(Display* d, Window w, long pid, Atom pid_atom) {
  Window root, parent, *children = NULL;
  unsigned int count = 0;
  if (!XQueryTree(d, w, &root, &parent, &children, &count)) return;
  for (unsigned int i = 0; i < count; ++i) {
    Window c = children[i];
    XWindowAttributes attrs;
    if (!XGetWindowAttributes(d, c, &attrs)) continue;
    if (!attrs.override_redirect && window_pid(d, c, pid_atom) == pid) {
      XSizeHints hints;
      long supplied = 0;
      int min_w = 0, min_h = 0;
      if (XGetWMNormalHints(d, c, &hints, &supplied) && (hints.flags & PMinSize)) {
        min_w = hints.min_width;
        min_h = hints.min_height;
      }
      char* name = NULL;
      XFetchName(d, c, &name);
      printf(
          "{\"id\":%lu,\"mapped\":%s,\"x\":%d,\"y\":%d,\"width\":%d,\"height\":%d,\"min_width\":%d,\"min_height\":%d,"
          "\"maximized\":%s,\"name\":",
          (unsigned long)c, attrs.map_state == IsViewable ? "true" : "false", attrs.x, attrs.y, attrs.width,
          attrs.height, min_w, min_h, is_maximized(d, c) ? "true" : "false");
      print_json_string(name);
      printf("}\n");
      if (name) XFree(name);
    }
    list(d, c, pid, pid_atom);
  }
  if (children) XFree(children);
}

/* A client message about window `w` of `type` with up to four values, sent to `to`. */
static int send_message(Display* d, Window to, Window w, const char* type, long mask, long l0, long l1, long l2,
                        long l3) {
  XEvent e;
  memset(&e, 0, sizeof e);
  e.xclient.type = ClientMessage;
  e.xclient.window = w;
  e.xclient.message_type = XInternAtom(d, type, False);
  e.xclient.format = 32;
  e.xclient.data.l[0] = l0;
  e.xclient.data.l[1] = l1;
  e.xclient.data.l[2] = l2;
  e.xclient.data.l[3] = l3;
  if (!XSendEvent(d, to, False, mask, &e)) return 1;
  XSync(d, False);
  return 0;
}

static int close_window(Display* d, Window w) {
  return send_message(d, w, w, "WM_PROTOCOLS", NoEventMask, (long)XInternAtom(d, "WM_DELETE_WINDOW", False),
                      CurrentTime, 0, 0);
}

/* The EWMH request a window manager acts on: add (1) or remove (0) both maximised states, from an
 * ordinary application (1). */
static int set_maximized(Display* d, Window w, long add) {
  return send_message(d, DefaultRootWindow(d), w, "_NET_WM_STATE", SubstructureRedirectMask | SubstructureNotifyMask,
                      add, (long)XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_HORZ", False),
                      (long)XInternAtom(d, "_NET_WM_STATE_MAXIMIZED_VERT", False), 1);
}

/* One colour channel of a pixel, scaled to 0..255. */
static unsigned channel(unsigned long pixel, unsigned long mask) {
  if (!mask) return 0;
  int shift = 0;
  while (!((mask >> shift) & 1)) ++shift;
  const unsigned long top = mask >> shift;
  return (unsigned)(((pixel & mask) >> shift) * 255 / top);
}

static int print_pixels(Display* d, Window w, int count, char** points) {
  for (int i = 0; i < count; ++i) {
    int x = 0, y = 0;
    if (sscanf(points[i], "%d,%d", &x, &y) != 2) {
      fprintf(stderr, "x11_window: `%s` is not a point x,y\n", points[i]);
      return 2;
    }
    XImage* image = XGetImage(d, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (!image) {
      fprintf(stderr, "x11_window: the window's pixel at %d,%d could not be read\n", x, y);
      return 1;
    }
    const unsigned long pixel = XGetPixel(image, 0, 0);
    printf("%u %u %u\n", channel(pixel, image->red_mask), channel(pixel, image->green_mask),
           channel(pixel, image->blue_mask));
    XDestroyImage(image);
  }
  return 0;
}

static int be_a_tray(Display* d) {
  char name[64];
  snprintf(name, sizeof name, "_NET_SYSTEM_TRAY_S%d", DefaultScreen(d));
  const Atom selection = XInternAtom(d, name, False);
  const Window owner = XCreateSimpleWindow(d, DefaultRootWindow(d), 0, 0, 1, 1, 0, 0, 0);
  XSetSelectionOwner(d, selection, owner, CurrentTime);
  if (XGetSelectionOwner(d, selection) != owner) return 1;
  /* Tells clients waiting for a tray that one is here. */
  send_message(d, DefaultRootWindow(d), DefaultRootWindow(d), "MANAGER", StructureNotifyMask, CurrentTime,
               (long)selection, (long)owner, 0);
  printf("ready\n");
  fflush(stdout);
  const Atom opcode = XInternAtom(d, "_NET_SYSTEM_TRAY_OPCODE", False);
  const long request_dock = 0;
  XEvent e;
  for (;;) {
    XNextEvent(d, &e);
    if (e.type == ClientMessage && e.xclient.message_type == opcode && e.xclient.data.l[1] == request_dock) {
      printf("docked\n");
      fflush(stdout);
    }
  }
}

int main(int argc, char** argv) {
  const int tray = argc == 2 && strcmp(argv[1], "tray") == 0;
  const int known = argc == 3 && (strcmp(argv[1], "list") == 0 || strcmp(argv[1], "close") == 0 ||
                                  strcmp(argv[1], "maximize") == 0 || strcmp(argv[1], "restore") == 0);
  const int pixels = argc >= 4 && strcmp(argv[1], "pixels") == 0;
  if (!tray && !known && !pixels) {
    fprintf(stderr,
            "usage: x11_window list <pid> | close|maximize|restore <window id> | pixels <window id> x,y... | tray\n");
    return 2;
  }
  Display* d = XOpenDisplay(NULL);
  if (!d) {
    fprintf(stderr, "x11_window: cannot open the display\n");
    return 1;
  }
  if (tray) return be_a_tray(d);
  int status = 0;
  if (pixels) {
    status = print_pixels(d, (Window)strtoul(argv[2], NULL, 10), argc - 3, argv + 3);
  } else if (strcmp(argv[1], "list") == 0) {
    list(d, DefaultRootWindow(d), strtol(argv[2], NULL, 10), XInternAtom(d, "_NET_WM_PID", False));
  } else if (strcmp(argv[1], "close") == 0) {
    status = close_window(d, (Window)strtoul(argv[2], NULL, 10));
  } else {
    status = set_maximized(d, (Window)strtoul(argv[2], NULL, 10), strcmp(argv[1], "maximize") == 0);
  }
  XCloseDisplay(d);
  return status;
}
