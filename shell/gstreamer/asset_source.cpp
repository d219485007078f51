// A GStreamer source for "asset" URLs, loaded by the web view's own process so that its media
// elements can play library files: the program's media service (shell/asset_media_service.h)
// checks the URL against the asset scope and hands over an open, read-only file, which this
// element reads at any offset. It never opens a path itself.
//
// Threads: GStreamer's streaming thread calls start, fill and stop; nothing is shared between
// instances.

#include <gio/gio.h>
#include <gio/gunixconnection.h>
#include <gio/gunixsocketaddress.h>
#include <gst/base/gstbasesrc.h>
#include <gst/gst.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "shell/gstreamer/plugin_features.h"

namespace {

// The category starts null and is filled in by register_asset_source, so that has to run before an
// element of this type logs.
GST_DEBUG_CATEGORY_STATIC(asset_source_debug);
#define GST_CAT_DEFAULT asset_source_debug

// GObject allocates this struct, and parent has to stay first: the casts between the element and
// its base types rely on both starting at the same address.
struct AssetSource {
  GstBaseSrc parent;
  // Owned copy, null until uri_set. It outlives stop, so the element can be started again with the
  // same URL.
  gchar* uri;
  // Owned by the element while open and -1 otherwise. Code that closes it outside finalize also
  // resets it, so the same number isn't closed twice.
  int fd;
  // Measured once by start. Reads and the reported length both use this value, so bytes added to
  // the file later aren't served.
  guint64 size;
};

struct AssetSourceClass {
  GstBaseSrcClass parent_class;
};

GType asset_source_get_type();
void asset_source_uri_handler_init(gpointer iface, gpointer);

// A plain cast with no type check. It also works on a GstURIHandler pointer, because a GObject
// interface pointer is the instance pointer itself.
#define ASSET_SOURCE(obj) (reinterpret_cast<AssetSource*>(obj))

G_DEFINE_TYPE_WITH_CODE(AssetSource, asset_source, GST_TYPE_BASE_SRC,
                        G_IMPLEMENT_INTERFACE(GST_TYPE_URI_HANDLER, asset_source_uri_handler_init))

GstStaticPadTemplate src_template = GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS_ANY);

// One request per connection: the URL and a newline out, an open file (or nothing) back.
int request_file(const gchar* uri, GError** error) {
  const char* socket_path = std::getenv("KOVANE_ASSET_MEDIA_SOCKET");
  if (!socket_path || !*socket_path) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no media service is running");
    return -1;
  }
  GSocketClient* client = g_socket_client_new();
  GSocketAddress* address = g_unix_socket_address_new(socket_path);
  GSocketConnection* connection = g_socket_client_connect(client, G_SOCKET_CONNECTABLE(address), nullptr, error);
  // Both references are dropped before the result is looked at, so the early return below leaks
  // neither.
  g_object_unref(address);
  g_object_unref(client);
  if (!connection) return -1;
  int fd = -1;
  GOutputStream* out = g_io_stream_get_output_stream(G_IO_STREAM(connection));
  gchar* line = g_strconcat(uri, "\n", nullptr);
  // write_all carries on after short writes until the whole line is out. If it fails, error is set
  // and fd stays -1.
  if (g_output_stream_write_all(out, line, std::strlen(line), nullptr, nullptr, error)) {
    // The descriptor now belongs to this process and outlives the connection. The caller has to
    // close it.
    fd = g_unix_connection_receive_fd(G_UNIX_CONNECTION(connection), nullptr, error);
  }
  g_free(line);
  // No error is collected here: the variable may already hold the failure from above, and a GError
  // must not be set twice.
  g_io_stream_close(G_IO_STREAM(connection), nullptr, nullptr);
  g_object_unref(connection);
  return fd;
}

// Gets the file before the first read. Each failure posts an element error and returns FALSE with
// fd at -1, so there is nothing left for stop to undo.
gboolean asset_source_start(GstBaseSrc* base) {
  AssetSource* self = ASSET_SOURCE(base);
  if (!self->uri) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("No asset URL was given."), (nullptr));
    return FALSE;
  }
  GError* error = nullptr;
  self->fd = request_file(self->uri, &error);
  if (self->fd < 0) {
    GST_ELEMENT_ERROR(self, RESOURCE, NOT_FOUND, ("The library file could not be opened."),
                      ("%s: %s", self->uri, error ? error->message : "refused"));
    g_clear_error(&error);
    return FALSE;
  }
  // The open descriptor is examined, not a path. Only a regular file passes, since fill needs
  // reads at any offset and st_size has to be the real length.
  struct stat st {};
  if (::fstat(self->fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    GST_ELEMENT_ERROR(self, RESOURCE, OPEN_READ, ("The library file could not be read."), (nullptr));
    ::close(self->fd);
    self->fd = -1;
    return FALSE;
  }
  self->size = static_cast<guint64>(st.st_size);
  return TRUE;
}

gboolean asset_source_stop(GstBaseSrc* base) {
  AssetSource* self = ASSET_SOURCE(base);
  if (self->fd >= 0) ::close(self->fd);
  self->fd = -1;
  self->size = 0;
  return TRUE;
}

// Without an open file the length is unknown, which FALSE tells the base class; a zero would claim
// an empty file.
gboolean asset_source_get_size(GstBaseSrc* base, guint64* size) {
  AssetSource* self = ASSET_SOURCE(base);
  if (self->fd < 0) return FALSE;
  *size = self->size;
  return TRUE;
}

// Holds without a look at the file, as start accepts regular files only and fill reads by absolute
// offset.
gboolean asset_source_is_seekable(GstBaseSrc*) {
  return TRUE;
}

// Fills the buffer the base class allocated. With a size of 10000, a request for 4096 bytes at
// 8192 wants 1808: the buffer is cut to 1808, its end offset is 10000, and a request at 10000 gets
// EOS.
GstFlowReturn asset_source_fill(GstBaseSrc* base, guint64 offset, guint length, GstBuffer* buffer) {
  AssetSource* self = ASSET_SOURCE(base);
  // This also protects the unsigned subtraction below, which would wrap for an offset past the
  // end.
  if (offset >= self->size) return GST_FLOW_EOS;
  GstMapInfo map;
  if (!gst_buffer_map(buffer, &map, GST_MAP_WRITE)) return GST_FLOW_ERROR;
  gsize done = 0;
  const gsize wanted = MIN(static_cast<guint64>(length), self->size - offset);
  const gint64 asked = g_get_monotonic_time();
  // pread may return less than asked, so it's repeated from where it stopped. It leaves the file
  // position alone, so a seek needs no work here. An interrupted call is retried; an error or an
  // early end of file leaves the loop with what was read so far.
  while (done < wanted) {
    const ssize_t got = ::pread(self->fd, map.data + done, wanted - done, static_cast<off_t>(offset + done));
    if (got < 0 && errno == EINTR) continue;
    if (got <= 0) break;
    done += static_cast<gsize>(got);
  }
  gst_buffer_unmap(buffer, &map);
  // GST_DEBUG=kovaneassetsrc:6 traces every read the player asks for.
  GST_LOG_OBJECT(self, "read %" G_GSIZE_FORMAT " of %u bytes at %" G_GUINT64_FORMAT " in %" G_GINT64_FORMAT " us", done,
                 length, offset, g_get_monotonic_time() - asked);
  // The offset was inside the file, so reading nothing is a failure and not the end. A partial
  // read still goes out, at its true length.
  if (done == 0) {
    GST_ELEMENT_ERROR(self, RESOURCE, READ, ("The library file could not be read."), (nullptr));
    return GST_FLOW_ERROR;
  }
  // Cuts off the tail that was never written, so that no leftover memory is played as file data.
  gst_buffer_resize(buffer, 0, static_cast<gssize>(done));
  GST_BUFFER_OFFSET(buffer) = offset;
  GST_BUFFER_OFFSET_END(buffer) = offset + done;
  return GST_FLOW_OK;
}

// Closes a file that stop didn't get to. The parent's finalize has to be called too, or what
// GstBaseSrc holds would leak.
void asset_source_finalize(GObject* object) {
  AssetSource* self = ASSET_SOURCE(object);
  g_free(self->uri);
  if (self->fd >= 0) ::close(self->fd);
  G_OBJECT_CLASS(asset_source_parent_class)->finalize(object);
}

void asset_source_class_init(AssetSourceClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = asset_source_finalize;
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  gst_element_class_add_static_pad_template(element, &src_template);
  gst_element_class_set_static_metadata(element, "kovane capture library file source", "Source/File",
                                        "Reads a library file that the program hands over for an asset URL",
                                        "kovane capture");
  GstBaseSrcClass* base = GST_BASE_SRC_CLASS(klass);
  base->start = asset_source_start;
  base->stop = asset_source_stop;
  base->get_size = asset_source_get_size;
  base->is_seekable = asset_source_is_seekable;
  // With fill set and create left alone, the base class allocates each buffer and passes it in
  // with the offset to read.
  base->fill = asset_source_fill;
}

void asset_source_init(AssetSource* self) {
  self->uri = nullptr;
  // Instance memory starts zeroed, and 0 is a valid descriptor: without this line, finalizing an
  // element that never started would close descriptor 0.
  self->fd = -1;
  self->size = 0;
  // Makes offsets, lengths and seeks count in bytes, which is what fill and get_size work in.
  gst_base_src_set_format(GST_BASE_SRC(self), GST_FORMAT_BYTES);
}

GstURIType uri_type(GType) {
  return GST_URI_SRC;
}

const gchar* const* uri_protocols(GType) {
  static const gchar* const protocols[] = {"asset", nullptr};
  return protocols;
}

// The caller frees the copy. It is null while no URL is set, as g_strdup passes null through.
gchar* uri_get(GstURIHandler* handler) {
  return g_strdup(ASSET_SOURCE(handler)->uri);
}

// The URL may change only before the file is opened on the way to PAUSED. Later, self->uri would
// name one file while fd still read another.
gboolean uri_set(GstURIHandler* handler, const gchar* uri, GError** error) {
  AssetSource* self = ASSET_SOURCE(handler);
  if (GST_STATE(self) != GST_STATE_NULL && GST_STATE(self) != GST_STATE_READY) {
    g_set_error_literal(error, GST_URI_ERROR, GST_URI_ERROR_BAD_STATE, "The URL can't change while playing.");
    return FALSE;
  }
  g_free(self->uri);
  self->uri = g_strdup(uri);
  return TRUE;
}

void asset_source_uri_handler_init(gpointer iface, gpointer) {
  auto* handler = static_cast<GstURIHandlerInterface*>(iface);
  handler->get_type = uri_type;
  handler->get_protocols = uri_protocols;
  handler->get_uri = uri_get;
  handler->set_uri = uri_set;
}

}  // namespace

namespace kovane::shell::gstreamer {

// The rank lets GStreamer choose this element by itself when a player is given a URL with the
// protocol from uri_protocols.
gboolean register_asset_source(GstPlugin* plugin) {
  GST_DEBUG_CATEGORY_INIT(asset_source_debug, "kovaneassetsrc", 0, "kovane capture library file source");
  return gst_element_register(plugin, "kovaneassetsrc", GST_RANK_PRIMARY, asset_source_get_type());
}

}  // namespace kovane::shell::gstreamer
