#pragma once

// The native layer's file steps of a finish, for the benchmark, apart from the host's headers
// (the two layers each have their own names for the same things).

#include <string>

namespace kovane::bench {

// The writer's final rewrite of a fragmented movie into a regular one, in place; the failure's
// message, or empty.
std::string rewrite_as_regular_movie(const std::string& path);

}  // namespace kovane::bench
