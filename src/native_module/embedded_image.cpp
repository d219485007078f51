#include "native_module/embedded_image.h"

// Read-only data objects the build makes from the files (objcopy names the symbols after them).
extern "C" const std::byte _binary_kovane_native_module_image_so_start[];
extern "C" const std::byte _binary_kovane_native_module_image_so_end[];
extern "C" const char _binary_kovane_native_module_libraries_start[];
extern "C" const char _binary_kovane_native_module_libraries_end[];

namespace kovane::native_module {

std::span<const std::byte> embedded_image() {
  return {_binary_kovane_native_module_image_so_start, _binary_kovane_native_module_image_so_end};
}

std::string_view embedded_library_order() {
  return {_binary_kovane_native_module_libraries_start, _binary_kovane_native_module_libraries_end};
}

}  // namespace kovane::native_module
