#pragma once

// A record's keys as a table read by one routine. Each entry names a key and the member it fills;
// the entries are read in the table's order, so the first fault in that order is the one reported.

#include <string_view>

#include "bridge/ParamDecoder.h"

namespace kovane::native {

template <class T, class M>
struct RecordField {
  std::string_view key;
  M T::*member;
  // ParamReader::field, or ParamReader::fieldOr where absent or null keeps the member's default.
  void (ParamReader::*read)(std::string_view, M&);
  // A further check of the decoded value, refusing it through the reader.
  void (*check)(ParamReader&, std::string_view, const M&) = nullptr;
};

// A key that must be there; a std::optional member may still be absent or null.
template <class T, class M>
constexpr RecordField<T, M> key(std::string_view name, M T::*member) {
  return {name, member, &ParamReader::field<M>};
}

// A key that may be absent or null, keeping the member's default.
template <class T, class M>
constexpr RecordField<T, M> keyOr(std::string_view name, M T::*member) {
  return {name, member, &ParamReader::fieldOr<M>};
}

template <class T, class M>
void readField(ParamReader& r, T& out, const RecordField<T, M>& field) {
  auto& member = out.*field.member;
  (r.*field.read)(field.key, member);
  if (field.check != nullptr && r.ok()) field.check(r, field.key, member);
}

template <class T, class... M>
void readFields(ParamReader& r, T& out, const RecordField<T, M>&... fields) {
  (readField(r, out, fields), ...);
}

}  // namespace kovane::native
