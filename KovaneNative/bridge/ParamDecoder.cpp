/*
 * Turns JSON values into typed fields and records the first fault on the ParamReader instead of
 * throwing it. Callers push a path segment before reading a nested value and pop it afterwards, so
 * the fail methods can name where the fault lies. The readValue overloads check the JSON type
 * before converting, and both integer widths share one range check.
 */
#include "bridge/ParamDecoder.h"

#include <cmath>
#include <limits>

namespace kovane::native {

const Json* ParamReader::lookup(std::string_view key) const {
  // The innermost entered object is searched; the returned pointer refers into the parsed JSON,
  // which must outlive its use.
  if (objects_.empty()) return nullptr;
  const Json& object = *objects_.back();
  auto it = object.find(std::string(key));
  return it == object.end() ? nullptr : &*it;
}

// Joins the segments with dots, as in "items.Index 2.name". At the root the path is empty, so a
// wrong root type reads "Invalid type for ''".
std::string ParamReader::path() const {
  std::string out;
  for (const auto& segment : path_) {
    if (!out.empty()) out += '.';
    out += segment;
  }
  return out;
}

void ParamReader::failType() {
  // The ok() guard here and in the other fail methods keeps the first fault from being overwritten
  // by a later one.
  if (ok()) error_ = NativeError(ErrorCode::invalidRequest, "Invalid type for '" + path() + "'");
}

void ParamReader::failNull() {
  if (ok()) error_ = NativeError(ErrorCode::invalidRequest, "Null value for '" + path() + "'");
}

// Names the bare key without its enclosing path, since field calls this before pushing the key.
void ParamReader::failMissing(std::string_view key) {
  if (ok()) error_ = NativeError(ErrorCode::invalidRequest, "Missing parameter '" + std::string(key) + "'");
}

void ParamReader::failValue(std::string description) {
  if (ok()) error_ = NativeError(ErrorCode::invalidRequest, "Invalid value for '" + path() + "': " + description);
}

void ParamReader::refuse(std::string_view key, std::string description) {
  if (!ok()) return;
  // Pushed only so that failValue includes the key in its path; the pop restores the caller's
  // path.
  push(std::string(key));
  failValue(std::move(description));
  pop();
}

void readValue(ParamReader& r, const Json& v, std::string& out) {
  if (!v.is_string()) return r.failType();
  out = v.get<std::string>();
}

void readValue(ParamReader& r, const Json& v, bool& out) {
  if (!v.is_boolean()) return r.failType();
  out = v.get<bool>();
}

void readValue(ParamReader& r, const Json& v, double& out) {
  if (!v.is_number()) return r.failType();
  out = v.get<double>();
}

namespace {

// A JSON number as an integer of the range [lo, hi], or a description of why it is not one.
template <class Int>
void readInteger(ParamReader& r, const Json& v, Int& out, const char* typeName) {
  if (!v.is_number()) return r.failType();
  constexpr auto lo = std::numeric_limits<Int>::min();
  constexpr auto hi = std::numeric_limits<Int>::max();
  // Tested first because is_number_integer is also true for unsigned values, and those above the
  // Int64 maximum would not survive a signed read.
  if (v.is_number_unsigned()) {
    const auto n = v.get<std::uint64_t>();
    if (n <= static_cast<std::uint64_t>(hi)) {
      out = static_cast<Int>(n);
      return;
    }
    return r.failValue("Number " + std::to_string(n) + " does not fit in " + typeName);
  }
  if (v.is_number_integer()) {
    const auto n = v.get<std::int64_t>();
    // The n < 0 test comes before the cast, which would wrap a negative to a huge number. For
    // UInt32, -1 already fails against lo.
    if (n >= static_cast<std::int64_t>(lo) &&
        (n < 0 || static_cast<std::uint64_t>(n) <= static_cast<std::uint64_t>(hi))) {
      out = static_cast<Int>(n);
      return;
    }
    return r.failValue("Number " + std::to_string(n) + " does not fit in " + typeName);
  }
  const double d = v.get<double>();
  // A whole number written with a fraction part or an exponent still holds exactly.
  if (std::isfinite(d) && d == std::trunc(d) && d >= static_cast<double>(lo) && d < static_cast<double>(hi) + 1.0) {
    out = static_cast<Int>(d);
    return;
  }
  r.failValue("Number " + v.dump() + " is not representable as " + typeName);
}

}  // namespace

void readValue(ParamReader& r, const Json& v, std::int64_t& out) {
  readInteger(r, v, out, "Int64");
}

void readValue(ParamReader& r, const Json& v, std::uint32_t& out) {
  readInteger(r, v, out, "UInt32");
}

void readValue(ParamReader& r, const Json& v, std::map<std::string, std::string>& out) {
  if (!v.is_object()) return r.failType();
  out.clear();
  // Stops at the first fault, leaving the entries read so far in out.
  for (auto it = v.begin(); it != v.end() && r.ok(); ++it) {
    r.push(it.key());
    if (it->is_null()) {
      r.failNull();
    } else if (!it->is_string()) {
      r.failType();
    } else {
      out[it.key()] = it->get<std::string>();
    }
    r.pop();
  }
}

}  // namespace kovane::native
