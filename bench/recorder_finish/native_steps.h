#pragma once

// The native layer's file steps of a finish, for the benchmark, apart from the host's headers
// (the two layers each have their own names for the same things).

#include <string>

namespace kovane::bench {

// The writer's end of a fragmented movie: its index written into the room kept for it, or the
// copy where there is none; the failure's message, or empty.
std::string make_regular_movie(const std::string& path);

// The copy alone (what a movie without room for its index costs); the failure's message, or empty.
std::string copy_as_regular_movie(const std::string& path);

// A copy of a fragmented movie made elsewhere, with the room the writer keeps after its first
// index; the failure's message, or empty.
std::string add_index_room(const std::string& from, const std::string& to);

}  // namespace kovane::bench
