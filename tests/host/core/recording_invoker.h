#pragma once

// A native invoker that records every call and answers from a script, for tests of code that
// drives native panels and probes (the real ones need a display and panels).

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/native/invoker.h"

namespace kovane::testing {

class RecordingInvoker : public native::NativeInvoker {
 public:
  struct Call {
    std::string method;
    nlohmann::json params;
  };

  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    std::lock_guard lock(mutex_);
    calls_.push_back({std::string(method), params});
    const auto found = answers_.find(std::string(method));
    if (found == answers_.end()) return nlohmann::json(nullptr);
    return found->second;
  }

  // Every later call of `method` gets this answer (a result or an error).
  void answer(std::string method, AppResult<nlohmann::json> reply) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(std::move(method), std::move(reply));
  }

  std::vector<Call> calls() const {
    std::lock_guard lock(mutex_);
    return calls_;
  }
  std::vector<std::string> methods() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& call : calls_) out.push_back(call.method);
    return out;
  }
  std::vector<Call> calls_of(std::string_view method) const {
    std::lock_guard lock(mutex_);
    std::vector<Call> out;
    for (const auto& call : calls_) {
      if (call.method == method) out.push_back(call);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<Call> calls_;
  std::map<std::string, AppResult<nlohmann::json>> answers_;
};

}  // namespace kovane::testing
