#pragma once

// The native layer's JSON reader and writer. Objects keep the order in which their members were
// written, so records come out with their keys as declared.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "bridge/NativeError.h"

namespace kovane::native {

using Json = nlohmann::ordered_json;

// Deepest nesting of arrays and objects the reader accepts; deeper input is refused before it can
// exhaust the stack of anything that walks it.
inline constexpr int kMaxJsonDepth = 128;

// Parses one JSON text (any top-level value); none when it is not JSON, is not UTF-8 or nests
// deeper than kMaxJsonDepth.
std::optional<Json> parseJson(std::string_view text);

// Writes compact JSON with slashes unescaped. Fails with Internal when a number is not finite
// (the description names the value) or when a string is not UTF-8 ("encoded JSON is not UTF-8").
NativeResult<std::string> encodeJSON(const Json& value);

// {"code": <wire string>, "message": <text>}, both always written.
Json toJson(const NativeError& error);
// The reverse: both keys present as strings and the code one of the 21 wire strings; none otherwise.
std::optional<NativeError> nativeErrorFromJson(const Json& value);

}  // namespace kovane::native
