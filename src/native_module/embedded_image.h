#pragma once

// The native layer's shared object as the program carries it, and the libraries it needs, one name
// per line in the order to load them.

#include <cstddef>
#include <span>
#include <string_view>

namespace kovane::native_module {

std::span<const std::byte> embedded_image();
std::string_view embedded_library_order();

}  // namespace kovane::native_module
