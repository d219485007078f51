#pragma once

// Opens a shared object held in memory (the native layer, which the program carries inside its own
// file): its bytes go to a sealed anonymous file that the dynamic loader then opens like any other.

#include <cstddef>
#include <expected>
#include <span>
#include <string>

namespace kovane::native {

// A handle for dlsym; `name` is how the object shows in /proc/self/maps. Its functions are bound
// as they are first called, as a program's own libraries are.
std::expected<void*, std::string> open_shared_object_image(std::span<const std::byte> image, const char* name);

}  // namespace kovane::native
