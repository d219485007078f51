#pragma once

// The host's one way into the native media layer: a request {"method","params"} through
// kovane_native_invoke, the reply envelope decoded into a JSON result or an AppError.

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "errors/app_error.h"
#include "runtime/runtime.h"

namespace kovane::native {

// Shared by every task; invoke may run on many threads at once.
class NativeInvoker {
 public:
  virtual ~NativeInvoker() = default;
  // One synchronous call on the calling thread; blocks until the native method has finished.
  virtual AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const = 0;
};

// The one real invoker: talks to the KovaneNative library linked into the program.
class NativeLayer final : public NativeInvoker {
 public:
  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override;
};

// The request text {"method":…,"params":…}: compact, "method" first, every object's keys sorted.
AppResult<std::string> request_text(std::string_view method, const nlohmann::json& params);

// Request text, C call, reply decoding and error mapping of NativeLayer::invoke.
AppResult<nlohmann::json> invoke_sync(std::string_view method, const nlohmann::json& params);

// Reads one reply text (already copied out of the native layer) into a result or an AppError,
// logging as the failed call would.
AppResult<nlohmann::json> decode_reply(std::string_view method, std::string_view reply);

// A native error code to the host's code: the 19 same-named codes, "IoError" to Io, all else Internal.
AppErrorCode error_code_from_native(std::string_view code);
// The fixed sentence that stands in for an empty native message.
std::string default_message(AppErrorCode code);

// Makes the call on the blocking pool, so no task thread ever blocks on the native layer.
runtime::Task<AppResult<nlohmann::json>> native_call(std::shared_ptr<NativeInvoker> invoker, std::string method,
                                                     nlohmann::json params);

// A reader that turns a result value into a record, or describes why it cannot.
template <class T>
using RecordDecoder = std::expected<T, std::string> (*)(const nlohmann::json&);

// Logs "native `{}` returned an unexpected shape: {}" and gives Internal "The native capture layer
// returned unexpected data.".
AppError unexpected_shape(std::string_view method, std::string_view fault);

// A result decoded into a record; a result of another shape is logged and becomes Internal.
template <class T>
AppResult<T> decode_result(std::string_view method, AppResult<nlohmann::json> result, RecordDecoder<T> decode) {
  if (!result) return std::unexpected(std::move(result.error()));
  auto record = decode(*result);
  if (!record) return std::unexpected(unexpected_shape(method, record.error()));
  return std::move(*record);
}

// native_call read as a record.
template <class T>
runtime::Task<AppResult<T>> native_call_as(std::shared_ptr<NativeInvoker> invoker, std::string method,
                                           nlohmann::json params, RecordDecoder<T> decode) {
  auto result = co_await native_call(std::move(invoker), method, std::move(params));
  co_return decode_result<T>(method, std::move(result), decode);
}

}  // namespace kovane::native
