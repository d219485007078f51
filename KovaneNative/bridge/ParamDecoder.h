#pragma once

// Reading a method's params into its request record. Checks form only (types, presence, the
// closed value lists); ranges and defaults belong to each method's handler. The first fault met
// in key order is the one reported, as an InvalidRequest NativeError:
//   "Invalid type for '<path>'", "Null value for '<path>'", "Missing parameter '<key>'",
//   "Invalid value for '<path>': <description>", "Invalid params: <description>".

#include <array>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

#include "bridge/JsonCoding.h"
#include "bridge/NativeError.h"

namespace kovane::native {

// The wire strings of an enumeration, in declaration order; specialised beside each enumeration.
template <class E>
inline constexpr std::array<std::string_view, 0> kWireNames{};

template <class E>
std::string_view wireName(E value) {
  return kWireNames<E>[static_cast<std::size_t>(value)];
}

template <class E>
std::optional<E> enumFromWire(std::string_view text) {
  const auto& names = kWireNames<E>;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (names[i] == text) return static_cast<E>(i);
  }
  return std::nullopt;
}

// One decoding pass over one params value; not shared between threads.
class ParamReader {
 public:
  explicit ParamReader(const Json& root) : root_(root) {}

  bool ok() const { return !error_.has_value(); }
  NativeError error() const { return error_.value_or(NativeError()); }

  // Decodes the whole params value as the record.
  template <class T>
  void readRoot(T& out);

  // Reads `key` of the object being decoded: required, unless `out` is a std::optional (then absent
  // or null leaves it empty).
  template <class T>
  void field(std::string_view key, T& out);
  // Reads `key` when present and not null; otherwise `out` keeps the value it has.
  template <class T>
  void fieldOr(std::string_view key, T& out);
  // A record's own refusal of the value under `key` of the object being decoded.
  void refuse(std::string_view key, std::string description);

  // For value readers.
  template <class T>
  void read(const Json& value, T& out);
  void failType();
  void failNull();
  void failValue(std::string description);
  void enterObject(const Json& object) { objects_.push_back(&object); }
  void leaveObject() { objects_.pop_back(); }
  void push(std::string segment) { path_.push_back(std::move(segment)); }
  void pop() { path_.pop_back(); }

 private:
  const Json* lookup(std::string_view key) const;
  void failMissing(std::string_view key);
  std::string path() const;

  const Json& root_;
  std::vector<const Json*> objects_;
  std::vector<std::string> path_;
  std::optional<NativeError> error_;
};

void readValue(ParamReader& r, const Json& v, std::string& out);
void readValue(ParamReader& r, const Json& v, bool& out);
void readValue(ParamReader& r, const Json& v, double& out);
void readValue(ParamReader& r, const Json& v, std::int64_t& out);
void readValue(ParamReader& r, const Json& v, std::uint32_t& out);
void readValue(ParamReader& r, const Json& v, std::map<std::string, std::string>& out);

template <class E>
requires std::is_enum_v<E>
void readValue(ParamReader& r, const Json& v, E& out) {
  if (!v.is_string()) return r.failType();
  const auto& text = v.get_ref<const std::string&>();
  if (auto value = enumFromWire<E>(text)) {
    out = *value;
    return;
  }
  std::string expected;
  for (auto name : kWireNames<E>) {
    if (!expected.empty()) expected += ", ";
    expected += name;
  }
  r.failValue("Unknown value '" + text + "'; expected one of: " + expected);
}

template <class T>
void readValue(ParamReader& r, const Json& v, std::vector<T>& out) {
  if (!v.is_array()) return r.failType();
  out.clear();
  out.reserve(v.size());
  for (std::size_t i = 0; i < v.size() && r.ok(); ++i) {
    r.push("Index " + std::to_string(i));
    T element{};
    if (v[i].is_null()) {
      r.failNull();
    } else {
      readValue(r, v[i], element);
    }
    r.pop();
    if (r.ok()) out.push_back(std::move(element));
  }
}

// Records: any type with a decodeFields(ParamReader&, T&) found by argument-dependent lookup.
template <class T>
requires requires(ParamReader& r, T& t) {
  decodeFields(r, t);
}
void readValue(ParamReader& r, const Json& v, T& out) {
  if (!v.is_object()) return r.failType();
  r.enterObject(v);
  decodeFields(r, out);
  r.leaveObject();
}

template <class T>
void ParamReader::read(const Json& value, T& out) {
  if (!ok()) return;
  readValue(*this, value, out);
}

template <class T>
void ParamReader::readRoot(T& out) {
  read(root_, out);
}

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
}  // namespace detail

template <class T>
void ParamReader::field(std::string_view key, T& out) {
  if (!ok()) return;
  const Json* value = lookup(key);
  if constexpr (detail::IsOptional<T>::value) {
    if (value == nullptr || value->is_null()) {
      out.reset();
      return;
    }
    typename T::value_type decoded{};
    push(std::string(key));
    readValue(*this, *value, decoded);
    pop();
    if (ok()) out = std::move(decoded);
  } else {
    if (value == nullptr) return failMissing(key);
    push(std::string(key));
    if (value->is_null()) {
      failNull();
    } else {
      readValue(*this, *value, out);
    }
    pop();
  }
}

template <class T>
void ParamReader::fieldOr(std::string_view key, T& out) {
  if (!ok()) return;
  const Json* value = lookup(key);
  if (value == nullptr || value->is_null()) return;
  T decoded{};
  push(std::string(key));
  readValue(*this, *value, decoded);
  pop();
  if (ok()) out = std::move(decoded);
}

// Decodes params text into the record T.
template <class T>
NativeResult<T> decodeParams(std::string_view paramsText) {
  auto parsed = parseJson(paramsText);
  if (!parsed) return fail(ErrorCode::invalidRequest, "Invalid params: the parameters are not valid JSON");
  ParamReader reader(*parsed);
  T out{};
  reader.readRoot(out);
  if (!reader.ok()) return std::unexpected(reader.error());
  return out;
}

}  // namespace kovane::native
