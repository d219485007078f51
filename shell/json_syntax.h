#pragma once

// Whether a text is one JSON value, checked without building anything: the page's answers can
// be a whole library, megabytes long, and the check runs on every one of them.

#include <string_view>

namespace kovane::shell {

// True when `text` is exactly what the JSON library's strict reader accepts: one value (RFC 8259)
// with white space around it and an optional UTF-8 byte order mark before it; strings of
// well-formed UTF-8 with escapes that pair their surrogates; numbers that read as finite where
// they do not fit a 64-bit integer; a NUL byte after the value ends the text, whatever follows.
// Nesting depth is not limited.
bool is_json_text(std::string_view text);

}  // namespace kovane::shell
