#pragma once

// A JSON tree that keeps what the plain JSON value loses: repeated keys, members in document
// order, the raw text of numbers and where each value ended in the text. The settings and
// preset readers use it to refuse repeated keys and to say where a value was wrong.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace kovane::settings::json_text {

struct Position {
  std::size_t line = 1;
  std::size_t column = 0;
};

struct Node {
  enum class Kind { Null, Bool, Int, Uint, Float, String, Array, Object };
  // Defined where Node is complete: a member pair holds a Node, and its default constructor's
  // checks would otherwise need this class's own members before the class is complete.
  Node();
  Kind kind = Kind::Null;
  bool boolean = false;
  std::int64_t integer = 0;
  std::uint64_t unsigned_integer = 0;
  double number = 0;
  std::string text;  // a string's value, or a float's text as written
  std::vector<Node> items;
  std::vector<std::pair<std::string, Node>> members;
  std::optional<Position> end;  // absent for trees built from a JSON value

  bool is_object() const { return kind == Kind::Object; }
  bool is_string() const { return kind == Kind::String; }
  bool is_null() const { return kind == Kind::Null; }
  bool is_number() const { return kind == Kind::Int || kind == Kind::Uint || kind == Kind::Float; }
  double as_double() const;
};

// One JSON value with only space, tab, line feed and carriage return around it. The error names
// the cause and the line and column ("trailing characters at line 1 column 3").
std::expected<Node, std::string> parse(std::string_view text);

// A tree of a parsed JSON value: members in ascending byte order, no positions.
Node from_json(const nlohmann::json& value);
// The JSON value of a tree; of repeated keys the last one wins.
nlohmann::json to_json(const Node& node);

// What the value is, in reader words: "null", "integer `3`", "string \"x\"", "map".
std::string describe(const Node& node);
// " at line {} column {}" when the node came from text, else empty.
std::string at(const Node& node);

// The first key that occurs twice among an object's members, if any.
std::optional<std::string> repeated_key(const Node& object);

}  // namespace kovane::settings::json_text
