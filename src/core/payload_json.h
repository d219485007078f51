#pragma once

// Small pieces shared by the JSON payloads the host sends to the page.

#include <cmath>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "errors/app_error.h"

namespace kovane {

// A number that is not finite goes out as null.
template <class Json = nlohmann::json>
Json finite_or_null(double value) {
  return std::isfinite(value) ? Json(value) : Json(nullptr);
}
inline nlohmann::json finite_or_null(const std::optional<double>& value) {
  return value ? finite_or_null(*value) : nlohmann::json(nullptr);
}

template <class T>
nlohmann::json value_or_null(const std::optional<T>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// An AppError's wire form {"code", "message"}.
inline nlohmann::json app_error_value(const AppError& error) {
  return nlohmann::json{{"code", std::string(wire_name(error.code))}, {"message", error.message}};
}
inline nlohmann::json app_error_or_null(const std::optional<AppError>& error) {
  return error ? app_error_value(*error) : nlohmann::json(nullptr);
}

}  // namespace kovane
