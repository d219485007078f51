/*
 * Turns JSON text into a tree of Node values that remember where they ended, and converts between
 * that tree and nlohmann::json. In parse, CountingIterator hands bytes to the library's SAX reader
 * and advances a Position, while TreeBuilder receives the reader's events and stamps that same
 * Position on each finished node. Members are kept as a list in text order, so a repeated key
 * survives and repeated_key can find it. describe and at supply wording and location for error
 * messages built from a node.
 */
#include "settings/json_node.h"

#include <iterator>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "shell/bounded_json.h"

namespace kovane::settings::json_text {
namespace {

// As deep as arrays and objects may nest, the same limit as every other reader of outside text.
constexpr std::size_t kMaxDepth = shell::kMaxJsonNesting;

// Feeds the JSON reader and keeps the line and column of the last byte it took.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  const char* p = nullptr;
  // Shared by copies of the iterator: the reader takes iterators by value, and a count held inside
  // each copy would never reach parse or TreeBuilder.
  Position* position = nullptr;

  reference operator*() const { return *p; }
  CountingIterator& operator++() {
    // Reads the byte before stepping over it, so the iterator must not be advanced at the end.
    // After a newline the column is 0, which makes the next byte column 1. Columns count bytes,
    // not characters.
    if (*p == '\n') {
      ++position->line;
      position->column = 0;
    } else {
      ++position->column;
    }
    ++p;
    return *this;
  }
  // The returned copy keeps the old p but shares the position, which has already moved on.
  CountingIterator operator++(int) {
    auto copy = *this;
    ++*this;
    return copy;
  }
  bool operator==(const CountingIterator& other) const { return p == other.p; }
  bool operator!=(const CountingIterator& other) const { return p != other.p; }
};

// Builds the tree with a stack of open containers. For {"a":[1]} the object is pushed and "a"
// noted, the array is pushed and takes 1, then closing the array files it under "a", and closing
// the object makes it the root. Returning false from an event stops the reader.
class TreeBuilder : public nlohmann::json_sax<nlohmann::json> {
 public:
  explicit TreeBuilder(const Position& position) : position_(position) {}

  bool null() override { return value(Node{}); }
  bool boolean(bool v) override {
    Node n;
    n.kind = Node::Kind::Bool;
    n.boolean = v;
    return value(std::move(n));
  }
  // The reader reports negative whole numbers here and the others through number_unsigned, so 5
  // becomes Uint and -5 becomes Int. Code that wants an integer has to accept both kinds.
  bool number_integer(number_integer_t v) override {
    Node n;
    n.kind = Node::Kind::Int;
    n.integer = v;
    return value(std::move(n));
  }
  bool number_unsigned(number_unsigned_t v) override {
    Node n;
    n.kind = Node::Kind::Uint;
    n.unsigned_integer = v;
    return value(std::move(n));
  }
  bool number_float(number_float_t v, const string_t& raw) override {
    Node n;
    n.kind = Node::Kind::Float;
    n.number = v;
    // Keeps the number as it was written, so describe can show 1.50 where the double alone would
    // print 1.5.
    n.text = raw;
    return value(std::move(n));
  }
  bool string(string_t& v) override {
    Node n;
    n.kind = Node::Kind::String;
    n.text = std::move(v);
    return value(std::move(n));
  }
  bool binary(binary_t&) override { return false; }
  bool start_object(std::size_t) override {
    if (too_deep()) return false;
    Node n;
    n.kind = Node::Kind::Object;
    open_.push_back(std::move(n));
    keys_.emplace_back();
    return true;
  }
  bool key(string_t& v) override {
    keys_.back() = std::move(v);
    return true;
  }
  bool end_object() override { return close(); }
  bool start_array(std::size_t) override {
    if (too_deep()) return false;
    Node n;
    n.kind = Node::Kind::Array;
    open_.push_back(std::move(n));
    // Arrays have no keys, but the empty entry keeps keys_ as tall as open_, so close can pop both
    // together.
    keys_.emplace_back();
    return true;
  }
  bool end_array() override { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) override {
    message_ = ex.what();
    return false;
  }

  bool complete() const { return root_.has_value(); }
  bool refused() const { return refused_; }
  // Moves the root out, so it may be called once, and only after complete() is true.
  Node take_root() { return std::move(*root_); }
  const std::string& message() const { return message_; }

 private:
  // The tree is walked recursively afterwards; refusing deeper nesting keeps that walk bounded.
  bool too_deep() {
    // open_ does not yet include the container about to start, so exactly kMaxDepth levels fit and
    // the next one is refused.
    if (open_.size() < kMaxDepth) return false;
    refused_ = true;
    message_ = "recursion limit exceeded";
    return true;
  }
  // Files a finished value in the innermost open container, or makes it the root when none is
  // open.
  bool value(Node n) {
    // The position is that of the last byte the reader took. For a number this can be the byte
    // after it, which the reader needs to see to know that the digits have ended.
    n.end = position_;
    if (open_.empty()) {
      root_ = std::move(n);
      return true;
    }
    auto& parent = open_.back();
    if (parent.kind == Node::Kind::Object) {
      parent.members.emplace_back(keys_.back(), std::move(n));
    } else {
      parent.items.push_back(std::move(n));
    }
    return true;
  }
  // Both stacks are popped before value() runs, so open_.back() is then the parent and
  // keys_.back() the key under which this container belongs. Calling value() first would add the
  // container to itself.
  bool close() {
    Node n = std::move(open_.back());
    open_.pop_back();
    keys_.pop_back();
    return value(std::move(n));
  }

  // A reference, not a copy: it must see the iterator's progress, and the Position has to outlive
  // the builder.
  const Position& position_;
  std::vector<Node> open_;
  // keys_[i] is the key last read in open_[i], so an outer object's key is still there after an
  // inner one closes.
  std::vector<std::string> keys_;
  std::optional<Node> root_;
  std::string message_;
  bool refused_ = false;
};

// "[json.exception.parse_error.101] parse error at line 1, column 2: syntax error while parsing
// value - invalid literal; last read: 'x'" -> the part after the location.
std::string syntax_cause(const std::string& what) {
  // The search for ": " starts at the column, so the first match ends the location and later ones,
  // as in "last read: 'x'", stay in the result. A message without a column is returned whole.
  const auto column = what.find("column ");
  if (column != std::string::npos) {
    const auto colon = what.find(": ", column);
    if (colon != std::string::npos) return what.substr(colon + 2);
  }
  return what;
}

}  // namespace

Node::Node() = default;

// Kinds other than numbers give 0, so check the kind first where 0 has a meaning. Integers beyond
// 2^53 may be rounded.
double Node::as_double() const {
  switch (kind) {
    case Kind::Int: return static_cast<double>(integer);
    case Kind::Uint: return static_cast<double>(unsigned_integer);
    case Kind::Float: return number;
    default: return 0;
  }
}

std::expected<Node, std::string> parse(std::string_view text) {
  // The JSON reader would skip a byte order mark; only white space may precede the value.
  if (text.starts_with("\xEF\xBB\xBF")) return std::unexpected(std::string("expected value at line 1 column 1"));
  Position position;
  TreeBuilder builder(position);
  CountingIterator first{text.data(), &position};
  CountingIterator last{text.data() + text.size(), &position};
  bool ok = false;
  try {
    // true makes the reader demand the end of the text after the value, and false makes comments a
    // syntax error.
    ok = nlohmann::json::sax_parse(first, last, &builder, nlohmann::json::input_format_t::json, true, false);
  } catch (const std::exception& e) {
    return std::unexpected(fmt::format("{} at line {} column {}", e.what(), position.line, position.column));
  }
  if (!ok) {
    // A refused depth is tested first because its message is already in final form and needs no
    // cutting by syntax_cause.
    if (builder.refused()) {
      return std::unexpected(fmt::format("{} at line {} column {}", builder.message(), position.line, position.column));
    }
    // The root was finished, so the failure came from what follows it, as in "1 x".
    if (builder.complete()) {
      return std::unexpected(fmt::format("trailing characters at line {} column {}", position.line, position.column));
    }
    return std::unexpected(
        fmt::format("{} at line {} column {}", syntax_cause(builder.message()), position.line, position.column));
  }
  return builder.take_root();
}

// These nodes get no end position, so at() gives an empty string for them.
Node from_json(const nlohmann::json& value) {
  Node n;
  switch (value.type()) {
    case nlohmann::json::value_t::null: break;
    case nlohmann::json::value_t::boolean:
      n.kind = Node::Kind::Bool;
      n.boolean = value.get<bool>();
      break;
    case nlohmann::json::value_t::number_integer:
      n.kind = Node::Kind::Int;
      n.integer = value.get<std::int64_t>();
      break;
    case nlohmann::json::value_t::number_unsigned:
      n.kind = Node::Kind::Uint;
      n.unsigned_integer = value.get<std::uint64_t>();
      break;
    case nlohmann::json::value_t::number_float:
      n.kind = Node::Kind::Float;
      n.number = value.get<double>();
      n.text = value.dump();
      break;
    case nlohmann::json::value_t::string:
      n.kind = Node::Kind::String;
      n.text = value.get<std::string>();
      break;
    case nlohmann::json::value_t::array:
      n.kind = Node::Kind::Array;
      for (const auto& item : value) n.items.push_back(from_json(item));
      break;
    case nlohmann::json::value_t::object:
      n.kind = Node::Kind::Object;
      for (const auto& [key, member] : value.items()) n.members.emplace_back(key, from_json(member));
      break;
    // Binary and discarded values have no Node kind and come out as null.
    default: break;
  }
  return n;
}

nlohmann::json to_json(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null: return nullptr;
    case Node::Kind::Bool: return node.boolean;
    case Node::Kind::Int: return node.integer;
    case Node::Kind::Uint: return node.unsigned_integer;
    case Node::Kind::Float: return node.number;
    case Node::Kind::String: return node.text;
    case Node::Kind::Array: {
      auto out = nlohmann::json::array();
      for (const auto& item : node.items) out.push_back(to_json(item));
      return out;
    }
    case Node::Kind::Object: {
      auto out = nlohmann::json::object();
      // Assignment lets the last of several equal keys win: {"a":1,"a":2} becomes {"a":2}. Look
      // for repeated keys on the Node, before this conversion.
      for (const auto& [key, member] : node.members) out[key] = to_json(member);
      return out;
    }
  }
  return nullptr;
}

std::string describe(const Node& node) {
  switch (node.kind) {
    case Node::Kind::Null: return "null";
    case Node::Kind::Bool: return fmt::format("boolean `{}`", node.boolean);
    case Node::Kind::Int: return fmt::format("integer `{}`", node.integer);
    case Node::Kind::Uint: return fmt::format("integer `{}`", node.unsigned_integer);
    case Node::Kind::Float:
      // The number is formatted afresh only when the node carries no source text.
      return fmt::format("floating point `{}`", node.text.empty() ? fmt::format("{}", node.number) : node.text);
    case Node::Kind::String:
      // dump adds the quotes and escapes. The replace handler puts a replacement character in
      // place of invalid UTF-8, where the default handler would throw.
      return fmt::format("string {}",
                         nlohmann::json(node.text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
    case Node::Kind::Array: return "sequence";
    case Node::Kind::Object: return "map";
  }
  return "value";
}

// Begins with a space, so it can be appended straight to a message.
std::string at(const Node& node) {
  if (!node.end) return {};
  return fmt::format(" at line {} column {}", node.end->line, node.end->column);
}

// Compares each key with those before it and returns the first that repeats: for a, b, b, a that
// is b. Only this object's own members are compared, not nested ones, and the time grows with the
// square of their number.
std::optional<std::string> repeated_key(const Node& object) {
  for (std::size_t i = 0; i < object.members.size(); ++i) {
    for (std::size_t j = 0; j < i; ++j) {
      if (object.members[j].first == object.members[i].first) return object.members[i].first;
    }
  }
  return std::nullopt;
}

}  // namespace kovane::settings::json_text
