// The native layer linked into the same program.
#include "platform/native/c_api.h"

namespace kovane::native {

const CApi& c_api() {
  static const CApi linked{&kovane_native_invoke, &kovane_native_free_string, &kovane_native_set_event_handler};
  return linked;
}

}  // namespace kovane::native
