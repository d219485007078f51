#include "shell/json_syntax.h"

#include <locale.h>
#include <cerrno>
#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

namespace kovane::shell {
namespace {

class Checker {
 public:
  explicit Checker(std::string_view text)
      : at_(reinterpret_cast<const unsigned char*>(text.data())), end_(at_ + text.size()) {}

  bool document() {
    if (end_ - at_ >= 1 && at_[0] == 0xEF) {
      if (end_ - at_ < 3 || at_[1] != 0xBB || at_[2] != 0xBF) return false;
      at_ += 3;
    }
    // The containers open around the current place: '{' or '['.
    std::vector<char> open;
    skip_space();
    while (true) {
      // A value.
      if (at_ == end_) return false;
      switch (*at_) {
        case '{':
          ++at_;
          skip_space();
          if (at_ != end_ && *at_ == '}') {
            ++at_;
            break;
          }
          open.push_back('{');
          if (!member_name()) return false;
          continue;
        case '[':
          ++at_;
          skip_space();
          if (at_ != end_ && *at_ == ']') {
            ++at_;
            break;
          }
          open.push_back('[');
          continue;
        case '"':
          ++at_;
          if (!string_rest()) return false;
          break;
        case 't':
          if (!literal("true")) return false;
          break;
        case 'f':
          if (!literal("false")) return false;
          break;
        case 'n':
          if (!literal("null")) return false;
          break;
        default:
          if (!number()) return false;
      }
      // What may follow it: the next element or member, or the end of containers.
      while (true) {
        skip_space();
        // The library's reader takes a NUL byte where a token could start for the end of the text.
        if (open.empty()) return at_ == end_ || *at_ == '\0';
        if (at_ == end_) return false;
        const char container = open.back();
        if (*at_ == ',') {
          ++at_;
          skip_space();
          if (container == '{' && !member_name()) return false;
          break;
        }
        if (*at_ != (container == '{' ? '}' : ']')) return false;
        ++at_;
        open.pop_back();
      }
      skip_space();
    }
  }

 private:
  void skip_space() {
    while (at_ != end_ && (*at_ == ' ' || *at_ == '\t' || *at_ == '\n' || *at_ == '\r')) ++at_;
  }

  // A member's name and its colon; the place is at the name's opening quote.
  bool member_name() {
    if (at_ == end_ || *at_ != '"') return false;
    ++at_;
    if (!string_rest()) return false;
    skip_space();
    if (at_ == end_ || *at_ != ':') return false;
    ++at_;
    skip_space();
    return true;
  }

  bool literal(std::string_view word) {
    if (static_cast<std::size_t>(end_ - at_) < word.size()) return false;
    if (std::string_view(reinterpret_cast<const char*>(at_), word.size()) != word) return false;
    at_ += word.size();
    return true;
  }

  bool continuation(const unsigned char* at, unsigned char low = 0x80, unsigned char high = 0xBF) const {
    return at < end_ && *at >= low && *at <= high;
  }

  // Four hexadecimal digits after "\u", or -1.
  int code_unit() {
    if (end_ - at_ < 4) return -1;
    int value = 0;
    for (int i = 0; i < 4; ++i) {
      const unsigned char c = at_[i];
      int digit;
      if (c >= '0' && c <= '9') {
        digit = c - '0';
      } else if (c >= 'a' && c <= 'f') {
        digit = c - 'a' + 10;
      } else if (c >= 'A' && c <= 'F') {
        digit = c - 'A' + 10;
      } else {
        return -1;
      }
      value = value * 16 + digit;
    }
    at_ += 4;
    return value;
  }

  bool escape() {
    if (at_ == end_) return false;
    switch (*at_++) {
      case '"':
      case '\\':
      case '/':
      case 'b':
      case 'f':
      case 'n':
      case 'r':
      case 't': return true;
      case 'u': {
        const int unit = code_unit();
        if (unit < 0 || (unit >= 0xDC00 && unit <= 0xDFFF)) return false;
        if (unit < 0xD800 || unit > 0xDBFF) return true;
        // A high surrogate is followed by an escaped low one.
        if (end_ - at_ < 2 || at_[0] != '\\' || at_[1] != 'u') return false;
        at_ += 2;
        const int low = code_unit();
        return low >= 0xDC00 && low <= 0xDFFF;
      }
      default: return false;
    }
  }

  // The rest of a string after its opening quote.
  bool string_rest() {
    while (true) {
      while (at_ != end_ && *at_ >= 0x20 && *at_ < 0x80 && *at_ != '"' && *at_ != '\\') ++at_;
      if (at_ == end_) return false;
      const unsigned char c = *at_;
      if (c == '"') {
        ++at_;
        return true;
      }
      if (c == '\\') {
        ++at_;
        if (!escape()) return false;
        continue;
      }
      if (c < 0x20) return false;
      // A UTF-8 sequence of two to four bytes (RFC 3629: no overlong forms, no surrogates).
      std::size_t length;
      if (c >= 0xC2 && c <= 0xDF) {
        length = 2;
      } else if (c == 0xE0) {
        length = continuation(at_ + 1, 0xA0) ? 3 : 0;
      } else if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) {
        length = 3;
      } else if (c == 0xED) {
        length = continuation(at_ + 1, 0x80, 0x9F) ? 3 : 0;
      } else if (c == 0xF0) {
        length = continuation(at_ + 1, 0x90) ? 4 : 0;
      } else if (c >= 0xF1 && c <= 0xF3) {
        length = 4;
      } else if (c == 0xF4) {
        length = continuation(at_ + 1, 0x80, 0x8F) ? 4 : 0;
      } else {
        return false;
      }
      if (length == 0) return false;
      for (std::size_t i = 1; i < length; ++i) {
        if (!continuation(at_ + i)) return false;
      }
      at_ += length;
    }
  }

  bool digit() const { return at_ != end_ && *at_ >= '0' && *at_ <= '9'; }

  bool number() {
    const unsigned char* start = at_;
    if (at_ != end_ && *at_ == '-') ++at_;
    if (!digit()) return false;
    if (*at_ == '0') {
      ++at_;
    } else {
      while (digit()) ++at_;
    }
    const std::size_t integer_digits = static_cast<std::size_t>(at_ - start) - (*start == '-' ? 1 : 0);
    bool fraction_or_exponent = false;
    if (at_ != end_ && *at_ == '.') {
      ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
      fraction_or_exponent = true;
    }
    if (at_ != end_ && (*at_ == 'e' || *at_ == 'E')) {
      ++at_;
      if (at_ != end_ && (*at_ == '+' || *at_ == '-')) ++at_;
      if (!digit()) return false;
      while (digit()) ++at_;
      fraction_or_exponent = true;
    }
    // Up to 18 digits always fit a 64-bit integer; any other number is read as a double, which
    // must be finite.
    if (!fraction_or_exponent && integer_digits <= 18) return true;
    return finite(std::string(reinterpret_cast<const char*>(start), static_cast<std::size_t>(at_ - start)));
  }

  // Whether the number reads as finite: as an integer where it fits 64 bits, else as a double
  // with the decimal point of the C locale, whatever the program's own is.
  static bool finite(const std::string& token) {
    static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
    if (token.find_first_of(".eE") == std::string::npos) {
      errno = 0;
      if (token.front() == '-') {
        (void)std::strtoll(token.c_str(), nullptr, 10);
      } else {
        (void)std::strtoull(token.c_str(), nullptr, 10);
      }
      if (errno == 0) return true;
    }
    return std::isfinite(strtod_l(token.c_str(), nullptr, c_locale));
  }

  const unsigned char* at_;
  const unsigned char* end_;
};

}  // namespace

bool is_json_text(std::string_view text) {
  return Checker(text).document();
}

}  // namespace kovane::shell
