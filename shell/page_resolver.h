#pragma once

// Answers one page request exactly once by handing the page a script that settles its promise.
// An answer that is not valid JSON becomes a rejection; a resolver dropped without an answer
// rejects, so that no promise in the page waits forever.
//
// Threads: any; `deliver` must be safe to call from any thread.

#include <atomic>
#include <cstdint>
#include <functional>
#include <string>

#include "shell/app.h"

namespace kovane::shell {

class PageResolver final : public Resolver {
 public:
  using DeliverFn = std::function<void(std::string script)>;

  PageResolver(std::uint64_t id, std::string command, DeliverFn deliver);
  ~PageResolver() override;

  void resolve(std::string json_text) override;
  void reject(std::string json_text) override;

 private:
  void answer(bool ok, std::string json_text);

  std::uint64_t id_;
  std::string command_;
  DeliverFn deliver_;
  std::atomic<bool> answered_{false};
};

}  // namespace kovane::shell
