#include "motion/cursor_track.h"

#include <cmath>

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

}  // namespace

std::optional<CursorSample> read_cursor_line(std::string_view line) {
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
