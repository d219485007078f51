#include "platform/native/strict_json.h"

#include <optional>
#include <set>
#include <vector>

namespace kovane::native {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// Length of the valid UTF-8 sequence starting at text[i], or 0 when it is not one.
std::size_t valid_sequence(std::string_view text, std::size_t i) {
  const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
  const unsigned char b0 = byte(i);
  if (b0 < 0x80) return 1;
  std::size_t length = 0;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  if (byte(i + 1) < lo || byte(i + 1) > hi) return 0;
  for (std::size_t k = 2; k < length; ++k) {
    if (byte(i + k) < 0x80 || byte(i + k) > 0xBF) return 0;
  }
  return length;
}

// Builds the value straight from the parser's events: a key given twice or nesting past the limit
// stops the parse with its reason. (A parser callback costs a call through std::function for each
// of the tens of thousands of numbers a reply of levels holds.)
class StrictBuilder {
 public:
  using Json = nlohmann::json;
  explicit StrictBuilder(Json& root) : root_(root) {}

  bool null() { return put(nullptr); }
  bool boolean(bool value) { return put(value); }
  bool number_integer(Json::number_integer_t value) { return put(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return put(value); }
  bool number_float(Json::number_float_t value, const std::string&) { return put(value); }
  bool string(std::string& value) { return put(std::move(value)); }
  bool binary(Json::binary_t& value) { return put(Json::binary_t(std::move(value))); }
  bool start_object(std::size_t) { return open(Json::object(), true); }
  bool start_array(std::size_t) { return open(Json::array(), false); }
  bool key(std::string& name) {
    if (!keys_.back().insert(name).second) return refuse("duplicate field `" + name + "`");
    slot_ = &(*open_.back())[name];
    return true;
  }
  bool end_object() {
    open_.pop_back();
    keys_.pop_back();
    return true;
  }
  bool end_array() {
    open_.pop_back();
    return true;
  }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& e) { return refuse(e.what()); }

  const std::optional<std::string>& fault() const { return fault_; }

 private:
  // The place the next value goes: the root, the next element of an array, or the member just named.
  Json* place() {
    if (open_.empty()) return &root_;
    if (open_.back()->is_array()) {
      open_.back()->emplace_back();
      return &open_.back()->back();
    }
    return slot_;
  }
  template <class V>
  bool put(V&& value) {
    *place() = std::forward<V>(value);
    return true;
  }
  bool open(Json container, bool object) {
    if (open_.size() >= static_cast<std::size_t>(kMaxNestingDepth)) return refuse("recursion limit exceeded");
    Json* made = place();
    *made = std::move(container);
    open_.push_back(made);
    if (object) keys_.emplace_back();
    return true;
  }
  bool refuse(std::string reason) {
    if (!fault_) fault_ = std::move(reason);
    return false;
  }

  Json& root_;
  std::vector<Json*> open_;
  std::vector<std::set<std::string>> keys_;
  Json* slot_ = nullptr;
  std::optional<std::string> fault_;
};

}  // namespace

std::string repair_utf8(std::string_view text) {
  // Replies are valid UTF-8 all but always: checked first, copied whole.
  std::size_t i = 0;
  while (i < text.size()) {
    const std::size_t length = valid_sequence(text, i);
    if (length == 0) break;
    i += length;
  }
  if (i == text.size()) return std::string(text);
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t length = valid_sequence(text, i);
    if (length == 0) {
      out += kReplacement;
      ++i;
    } else {
      out.append(text.substr(i, length));
      i += length;
    }
  }
  return out;
}

std::expected<nlohmann::json, std::string> parse_strict(std::string_view text) {
  nlohmann::json value;
  StrictBuilder builder(value);
  try {
    if (nlohmann::json::sax_parse(text.begin(), text.end(), &builder)) return value;
  } catch (const nlohmann::json::exception& e) {
    return std::unexpected(std::string(e.what()));
  }
  return std::unexpected(builder.fault().value_or("unreadable JSON"));
}

}  // namespace kovane::native
