#pragma once

// A native layer that remembers each call and answers from a table (null when no answer is set):
// the panels, the colour picker and a running capture cannot exist here.

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "platform/native/invoker.h"

namespace kovane::platform_testing {

class FakeNative : public native::NativeInvoker {
 public:
  AppResult<nlohmann::json> invoke(std::string_view method, const nlohmann::json& params) const override {
    std::lock_guard lock(mutex_);
    calls_.emplace_back(std::string(method), params);
    auto found = answers_.find(std::string(method));
    if (found == answers_.end()) return nlohmann::json(nullptr);
    return found->second;
  }

  void answer(std::string method, AppResult<nlohmann::json> result) {
    std::lock_guard lock(mutex_);
    answers_.insert_or_assign(std::move(method), std::move(result));
  }
  std::vector<std::string> methods() const {
    std::lock_guard lock(mutex_);
    std::vector<std::string> out;
    for (const auto& call : calls_) out.push_back(call.first);
    return out;
  }
  std::vector<nlohmann::json> params_of(std::string_view method) const {
    std::lock_guard lock(mutex_);
    std::vector<nlohmann::json> out;
    for (const auto& call : calls_) {
      if (call.first == method) out.push_back(call.second);
    }
    return out;
  }

 private:
  mutable std::mutex mutex_;
  mutable std::vector<std::pair<std::string, nlohmann::json>> calls_;
  std::map<std::string, AppResult<nlohmann::json>> answers_;
};

}  // namespace kovane::platform_testing
