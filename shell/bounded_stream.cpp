/*
 * Implements an input stream that forwards reads to another stream and reports its end once a byte
 * budget is spent. The budget shrinks with each successful read and is not refilled. Class setup
 * installs the handlers, while bounded_input_stream_new supplies the base stream and the budget,
 * without which the object has nothing to read.
 */
#include "shell/bounded_stream.h"

#include <algorithm>

namespace kovane::shell {
namespace {

struct KovaneBoundedStream {
  GInputStream parent;
  GInputStream* base;
  guint64 remaining;
};

struct KovaneBoundedStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(KovaneBoundedStream, kovane_bounded_stream, G_TYPE_INPUT_STREAM)

KovaneBoundedStream* as_bounded(gpointer object) {
  return G_TYPE_CHECK_INSTANCE_CAST(object, kovane_bounded_stream_get_type(), KovaneBoundedStream);
}

gssize bounded_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable, GError** error) {
  KovaneBoundedStream* self = as_bounded(stream);
  if (self->remaining == 0) return 0;
  // With a budget of 10 and reads of 8, the first takes 8, the second is cut to 2, and the third
  // returns 0, which GIO takes as end of stream.
  count = static_cast<gsize>(std::min<guint64>(count, self->remaining));
  const gssize read = g_input_stream_read(self->base, buffer, count, cancellable, error);
  // Counts the bytes that arrived, not those requested; an error (-1) or an early end (0) leaves
  // the budget unchanged.
  if (read > 0) self->remaining -= static_cast<guint64>(read);
  return read;
}

gboolean bounded_close(GInputStream* stream, GCancellable* cancellable, GError** error) {
  // Closes the base stream as well, even if others still hold a reference to it.
  return g_input_stream_close(as_bounded(stream)->base, cancellable, error);
}

void bounded_finalize(GObject* object) {
  g_clear_object(&as_bounded(object)->base);
  G_OBJECT_CLASS(kovane_bounded_stream_parent_class)->finalize(object);
}

void kovane_bounded_stream_class_init(KovaneBoundedStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = bounded_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = bounded_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = bounded_close;
}

void kovane_bounded_stream_init(KovaneBoundedStream* self) {
  self->base = nullptr;
  self->remaining = 0;
}

}  // namespace

GInputStream* bounded_input_stream_new(GInputStream* base, std::uint64_t limit) {
  auto* stream = as_bounded(g_object_new(kovane_bounded_stream_get_type(), nullptr));
  stream->base = G_INPUT_STREAM(g_object_ref(base));
  stream->remaining = limit;
  return G_INPUT_STREAM(stream);
}

}  // namespace kovane::shell
