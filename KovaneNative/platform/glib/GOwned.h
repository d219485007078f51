/*
 * Deleters that let unique_ptr release GLib values with the matching free function; unique_ptr
 * skips the deleter for null, so an unset error or a missing reply needs no check.
 */
#pragma once

// Owners for the GLib and GObject values the native adapters hold.

#include <glib-object.h>

#include <memory>

namespace kovane::native::glib {

struct ObjectUnref {
  void operator()(gpointer object) const { g_object_unref(object); }
};
struct ErrorFree {
  void operator()(GError* error) const { g_error_free(error); }
};
struct MemoryFree {
  void operator()(gpointer memory) const { g_free(memory); }
};
struct VariantUnref {
  void operator()(GVariant* variant) const { g_variant_unref(variant); }
};

// Takes over a reference the caller already holds; it adds none.
template <class T>
using Owned = std::unique_ptr<T, ObjectUnref>;
using ErrorPtr = std::unique_ptr<GError, ErrorFree>;
using CharsPtr = std::unique_ptr<char, MemoryFree>;
using VariantPtr = std::unique_ptr<GVariant, VariantUnref>;

}  // namespace kovane::native::glib
