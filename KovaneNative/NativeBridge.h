#pragma once

// The native side of the bridge: one request text in, one reply text out. No bridge-wide lock:
// requests on several threads run at once, each service guarding its own state.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/JsonCoding.h"
#include "bridge/NativeError.h"

namespace kovane::native::NativeBridge {

// The fixed reply when not even a failure record can be written.
inline constexpr std::string_view kFallbackFailure =
    R"({"ok":false,"error":{"code":"Internal","message":"Failed to encode error"}})";
inline constexpr std::string_view kNullSuccess = R"({"ok":true,"result":null})";

// Reads the request, runs its method and writes the reply; every problem ends as a failure reply.
std::string handle(std::string_view requestJSON);

// Runs one method with its params text; the result record as JSON, or none for null results.
NativeResult<std::optional<Json>> dispatch(std::string_view method, std::string_view params);

// {"ok":true,"result":…}; a result that cannot be written becomes an Internal failure.
std::string successEnvelope(const std::optional<Json>& result);
// {"ok":false,"error":{"code":…,"message":…}}, or the fixed fallback.
std::string errorEnvelope(const NativeError& error);
// The failure reply of a method: logs "<method> failed: <code>" for native errors other than
// Cancelled; any other failure becomes Internal "<method>: <description>" without a log line.
std::string failureEnvelope(std::string_view method, const NativeError& error);

// The 75 method keys, in table order.
const std::vector<std::string_view>& methodKeys();

}  // namespace kovane::native::NativeBridge
