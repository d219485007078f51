#include "motion/cursor_track.h"

#include <charconv>
#include <cmath>
#include <cstdint>

#include <nlohmann/json.hpp>

#include "filesystem/line_reader.h"

namespace kovane::motion {
namespace {

using Json = nlohmann::json;

// Reads one line's top-level members straight from the parser's events, without building a
// tree: a track holds a sample per frame, tens of thousands of lines a minute. A key given twice
// counts as its last value, as a parsed object would keep it.
class SampleEvents final : public nlohmann::json_sax<Json> {
 public:
  std::optional<CursorSample> sample() const {
    if (!top_object_ || !t_ || !x_ || !y_) return std::nullopt;
    return CursorSample{*t_, *x_, *y_, down_, up_};
  }

  bool null() override { return value(std::nullopt, false); }
  bool boolean(bool) override { return value(std::nullopt, false); }
  bool number_integer(number_integer_t v) override { return value(static_cast<double>(v), false); }
  bool number_unsigned(number_unsigned_t v) override { return value(static_cast<double>(v), false); }
  bool number_float(number_float_t v, const string_t&) override { return value(v, false); }
  bool string(string_t&) override { return value(std::nullopt, true); }
  bool binary(binary_t&) override { return value(std::nullopt, false); }
  bool start_object(std::size_t) override {
    if (depth_ == 0) top_object_ = true;
    if (depth_ == 1) value(std::nullopt, false);
    ++depth_;
    return true;
  }
  bool end_object() override {
    --depth_;
    return true;
  }
  bool start_array(std::size_t) override {
    if (depth_ == 1) value(std::nullopt, false);
    ++depth_;
    return true;
  }
  bool end_array() override {
    --depth_;
    return true;
  }
  bool key(string_t& name) override {
    if (depth_ == 1) key_ = name;
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  bool value(std::optional<double> number, bool text) {
    if (depth_ != 1) return true;
    if (number && !std::isfinite(*number)) number.reset();
    if (key_ == "t") t_ = number;
    if (key_ == "x") x_ = number;
    if (key_ == "y") y_ = number;
    if (key_ == "down") down_ = text;
    if (key_ == "up") up_ = text;
    return true;
  }

  int depth_ = 0;
  bool top_object_ = false;
  std::string key_;
  std::optional<double> t_, x_, y_;
  bool down_ = false;
  bool up_ = false;
};

// The lines the capture engine writes: one flat object whose values are numbers and plain texts,
// read in one pass without a parser. A line with anything else (an escape, a nested value, a
// literal, a number JSON does not allow) is not decided here and goes to the full reader, so both
// ways read every line alike.
class PlainLine {
 public:
  explicit PlainLine(std::string_view text) : text_(text) {}

  // None: not a plain line. Otherwise the sample, or none when the object is no sample.
  std::optional<std::optional<CursorSample>> read() {
    space();
    if (!take('{')) return std::nullopt;
    space();
    std::optional<double> t, x, y;
    bool down = false, up = false;
    if (!take('}')) {
      while (true) {
        std::string_view key;
        if (!text(key)) return std::nullopt;
        space();
        if (!take(':')) return std::nullopt;
        space();
        std::optional<double> number;
        bool is_text = false;
        if (peek() == '"') {
          std::string_view ignored;
          if (!text(ignored)) return std::nullopt;
          is_text = true;
        } else {
          number = this->number();
          if (!number) return std::nullopt;
        }
        if (key == "t") t = number;
        if (key == "x") x = number;
        if (key == "y") y = number;
        if (key == "down") down = is_text;
        if (key == "up") up = is_text;
        space();
        if (take('}')) break;
        if (!take(',')) return std::nullopt;
        space();
      }
    }
    space();
    if (at_ != text_.size()) return std::nullopt;
    if (!t || !x || !y) return std::optional<CursorSample>{};
    return std::optional<CursorSample>(CursorSample{*t, *x, *y, down, up});
  }

 private:
  char peek() const { return at_ < text_.size() ? text_[at_] : '\0'; }
  bool take(char c) {
    if (peek() != c) return false;
    ++at_;
    return true;
  }
  void space() {
    while (at_ < text_.size() && (text_[at_] == ' ' || text_[at_] == '\t' || text_[at_] == '\r' || text_[at_] == '\n'))
      ++at_;
  }
  // A text without escapes or control characters.
  bool text(std::string_view& out) {
    if (!take('"')) return false;
    const std::size_t start = at_;
    while (at_ < text_.size() && text_[at_] != '"') {
      const auto c = static_cast<unsigned char>(text_[at_]);
      if (c == '\\' || c < 0x20) return false;
      ++at_;
    }
    if (at_ == text_.size()) return false;
    out = text_.substr(start, at_ - start);
    ++at_;
    return true;
  }
  static bool digit(char c) { return c >= '0' && c <= '9'; }
  // A number in JSON's grammar, converted as the full reader converts it: integers through a
  // 64-bit integer, the rest as the nearest double.
  std::optional<double> number() {
    const std::size_t start = at_;
    take('-');
    if (take('0')) {
    } else if (digit(peek())) {
      while (digit(peek())) ++at_;
    } else {
      return std::nullopt;
    }
    bool integer = true;
    if (take('.')) {
      integer = false;
      if (!digit(peek())) return std::nullopt;
      while (digit(peek())) ++at_;
    }
    if (peek() == 'e' || peek() == 'E') {
      integer = false;
      ++at_;
      if (!take('+')) take('-');
      if (!digit(peek())) return std::nullopt;
      while (digit(peek())) ++at_;
    }
    const char* first = text_.data() + start;
    const char* last = text_.data() + at_;
    if (integer) {
      std::int64_t whole = 0;
      if (auto [end, error] = std::from_chars(first, last, whole); error == std::errc() && end == last) {
        return static_cast<double>(whole);
      }
    }
    double value = 0;
    auto [end, error] = std::from_chars(first, last, value);
    if (error != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
    return value;
  }

  std::string_view text_;
  std::size_t at_ = 0;
};

}  // namespace

std::optional<CursorSample> read_cursor_line(std::string_view line) {
  if (auto plain = PlainLine(line).read()) return *plain;
  SampleEvents events;
  if (!Json::sax_parse(line.data(), line.data() + line.size(), &events)) return std::nullopt;
  return events.sample();
}

AppStatus read_cursor_track(const std::filesystem::path& path, const std::function<void(const CursorSample&)>& sample) {
  std::optional<double> last_t;
  return filesystem::for_each_line(path, [&](std::string_view line) {
    auto read = read_cursor_line(line);
    if (!read) return;
    const bool usable =
        read->x >= 0 && read->x <= 1 && read->y >= 0 && read->y <= 1 && read->t >= 0 && (!last_t || read->t >= *last_t);
    if (!usable) return;
    last_t = read->t;
    sample(*read);
  });
}

}  // namespace kovane::motion
