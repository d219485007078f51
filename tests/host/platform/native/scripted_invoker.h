#pragma once

// A NativeInvoker that answers from a script and records every call, for host code that talks to
// the native layer.

#include <mutex>
#include <string>
#include <vector>

#include "platform/native/invoker.h"

namespace kovane::testing {

class ScriptedInvoker : public native::NativeInvoker {
 public:
  struct Call {
    std::string method;
    nlohmann::json params;
  };

  explicit ScriptedInvoker(AppResult<nlohmann::json> answer = nlohmann::json(nullptr)) : answer_(std::move(answer)) {}

  void answer(AppResult<nlohmann::json> next) {
    std::lock_guard guard(mutex_);
    answer_ = std::move(next);
  }

  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    std::lock_guard guard(mutex_);
    calls_.push_back({std::string(method), params});
    return answer_;
  }

  std::vector<Call> calls() const {
    std::lock_guard guard(mutex_);
    return calls_;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
  AppResult<nlohmann::json> answer_;
};

}  // namespace kovane::testing
