/*
 * Decodes, checks, measures and rewrites UTF-8 text. The decoding paths share one decoder that
 * takes a single character or a single bad byte, so a loop over it moves on through broken text.
 * Trimming works on decoded characters, while collapsing copies the original bytes. Cutting and
 * counting look only at which bytes are continuation bytes.
 */
#include "core/unicode_text.h"

#include <cstdint>
#include <cstring>

#include <algorithm>

namespace kovane::text {
namespace {

constexpr char32_t kReplacement = 0xFFFD;

bool is_continuation(unsigned char byte) {
  return (byte & 0xC0) == 0x80;
}

// The defaults are the whole answer for a bad byte: returning {} means U+FFFD, one byte taken, not
// valid.
struct Decoded {
  char32_t value = kReplacement;
  std::size_t length = 1;  // bytes taken; an invalid byte is taken alone
  bool valid = false;
};

// `pos` must be inside `bytes`. The lead byte fixes the length, its own payload bits and the
// smallest value that needs this length.
Decoded decode_one(std::string_view bytes, std::size_t pos) {
  const auto lead = static_cast<unsigned char>(bytes[pos]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t length = 0;
  char32_t value = 0;
  char32_t minimum = 0;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII.
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2, value = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3, value = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4, value = lead & 0x07, minimum = 0x10000;
  } else {
    return {};
  }
  if (pos + length > bytes.size()) return {};
  for (std::size_t i = 1; i < length; ++i) {
    const auto byte = static_cast<unsigned char>(bytes[pos + i]);
    if (!is_continuation(byte)) return {};
    // Each continuation byte adds six bits: E2 82 AC goes from 0x2 to 0x82 to 0x20AC.
    value = (value << 6) | (byte & 0x3F);
  }
  // The lead byte alone does not rule these out: E0 80 AF gives 0x2F, below the minimum 0x800, and
  // F4 90 80 80 gives 0x110000.
  if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return {};
  return {value, length, true};
}

}  // namespace

std::u32string decode_utf8_lossy(std::string_view bytes) {
  std::u32string out;
  // Each character takes at least one byte, so the byte count is enough room.
  out.reserve(bytes.size());
  for (std::size_t pos = 0; pos < bytes.size();) {
    const Decoded d = decode_one(bytes, pos);
    out.push_back(d.value);
    pos += d.length;
  }
  return out;
}

bool is_valid_utf8(std::string_view bytes) {
  for (std::size_t pos = 0; pos < bytes.size();) {
    // Runs of ASCII, the common case, eight bytes at a time.
    if (pos + 8 <= bytes.size()) {
      std::uint64_t chunk = 0;
      // Copied because the position need not be aligned for a 64-bit read.
      std::memcpy(&chunk, bytes.data() + pos, sizeof chunk);
      // The mask holds the top bit of each byte, so byte order does not matter. A block with a
      // non-ASCII byte falls through to decoding one character, then the next block is tried from
      // there.
      if ((chunk & 0x8080808080808080ULL) == 0) {
        pos += 8;
        continue;
      }
    }
    const Decoded d = decode_one(bytes, pos);
    if (!d.valid) return false;
    pos += d.length;
  }
  return true;
}

std::string encode_utf8(std::u32string_view chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) {
    // Surrogates and values past the last code point have no UTF-8 form.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = kReplacement;
    if (c < 0x80) {
      out.push_back(static_cast<char>(c));
    } else if (c < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (c >> 6)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else if (c < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (c >> 12)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (c >> 18)));
      out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    }
  }
  return out;
}

bool is_white_space(char32_t c) {
  switch (c) {
    case 0x09:
    case 0x0A:
    case 0x0B:
    case 0x0C:
    case 0x0D:
    case 0x20:
    case 0x85:
    case 0xA0:
    case 0x1680:
    case 0x2028:
    case 0x2029:
    case 0x202F:
    case 0x205F:
    case 0x3000: return true;
    default: return c >= 0x2000 && c <= 0x200A;
  }
}

bool is_control(char32_t c) {
  return c <= 0x1F || (c >= 0x7F && c <= 0x9F);
}

// A bad byte decodes to U+FFFD, which is not white space, so broken text is not blank.
bool is_blank(std::string_view utf8) {
  const std::u32string chars = decode_utf8_lossy(utf8);
  return std::all_of(chars.begin(), chars.end(), is_white_space);
}

std::u32string trim_white_space(std::u32string_view chars) {
  std::size_t begin = 0;
  std::size_t end = chars.size();
  while (begin < end && is_white_space(chars[begin])) ++begin;
  while (end > begin && is_white_space(chars[end - 1])) --end;
  return std::u32string(chars.substr(begin, end - begin));
}

std::string trim_white_space(std::string_view utf8) {
  return encode_utf8(trim_white_space(decode_utf8_lossy(utf8)));
}

std::size_t char_count(std::string_view utf8) {
  std::size_t count = 0;
  // In valid text each character has exactly one byte that is not a continuation byte, so nothing
  // needs decoding: a two-byte "é" adds one.
  for (char c : utf8) count += is_continuation(static_cast<unsigned char>(c)) ? 0 : 1;
  return count;
}

std::string collapse_white_space(std::string_view utf8) {
  std::string out;
  out.reserve(utf8.size());
  bool pending_space = false;
  for (std::size_t pos = 0; pos < utf8.size();) {
    const Decoded d = decode_one(utf8, pos);
    if (is_white_space(d.value)) {
      // White space at the start leaves nothing pending, as `out` is still empty. At the end the
      // pending space is never written.
      pending_space = !out.empty();
    } else {
      if (pending_space) out += ' ';
      pending_space = false;
      if (d.valid) {
        out.append(utf8.substr(pos, d.length));
      } else {
        out += encode_utf8(std::u32string(1, kReplacement));
      }
    }
    pos += d.length;
  }
  return out;
}

void collapse_white_space_in_place(std::string& utf8) {
  // The text is rewritten over itself: a space is written only after at least one white space was
  // read, so writing never overtakes reading.
  char* const data = utf8.data();
  const std::size_t size = utf8.size();
  std::size_t write = 0;
  bool pending_space = false;
  for (std::size_t pos = 0; pos < size;) {
    const auto lead = static_cast<unsigned char>(data[pos]);
    bool white = false;
    std::size_t length = 1;
    if (lead < 0x80) {
      // Must agree with is_white_space for the ASCII range, which is tested here without decoding.
      white = lead == ' ' || (lead >= 0x09 && lead <= 0x0D);
    } else {
      const Decoded d = decode_one(utf8, pos);
      if (!d.valid) {
        // U+FFFD can be longer than the byte it replaces: the rest goes through a copy.
        std::string rest = collapse_white_space(std::string_view(utf8).substr(pos));
        // `rest` has to be built before this, since it reads the bytes that the resize drops. It
        // begins with U+FFFD and knows nothing of the text before it, so the pending space is
        // added here.
        utf8.resize(write);
        if (pending_space) utf8 += ' ';
        utf8 += rest;
        return;
      }
      white = is_white_space(d.value);
      length = d.length;
    }
    if (white) {
      pending_space = write > 0;
    } else {
      if (pending_space) data[write++] = ' ';
      pending_space = false;
      // Copies upward byte by byte, which is right for overlapping ranges because `write` is never
      // past `pos`. In "a  b" the space goes to index 1 and the "b" from index 3 to 2.
      for (std::size_t i = 0; i < length; ++i) data[write + i] = data[pos + i];
      write += length;
    }
    pos += length;
  }
  utf8.resize(write);
}

std::string_view utf8_prefix(std::string_view utf8, std::size_t max_bytes) {
  if (utf8.size() <= max_bytes) return utf8;
  // `cut` is the first byte left out, and is in range after the size test. If it continues a
  // character, the cut moves back to that character's lead byte: "aé" with a limit of 2 gives "a".
  std::size_t cut = max_bytes;
  while (cut > 0 && is_continuation(static_cast<unsigned char>(utf8[cut]))) --cut;
  return utf8.substr(0, cut);
}

}  // namespace kovane::text
