#include "shell/page_outbox.h"

#include <utility>

namespace kovane::shell {

PageOutbox::PageOutbox(WakeFn wake) : wake_(std::move(wake)) {}

void PageOutbox::push(PageDelivery delivery) {
  bool first = false;
  {
    std::lock_guard lock(mutex_);
    first = queue_.empty();
    queue_.push_back(std::move(delivery));
  }
  // A queue that already held something has its wake under way.
  if (first && wake_) wake_();
}

std::vector<PageDelivery> PageOutbox::take() {
  std::vector<PageDelivery> batch;
  std::lock_guard lock(mutex_);
  batch.swap(queue_);
  return batch;
}

std::vector<std::string> page_batch_scripts(std::span<const PageDelivery> batch, std::string_view window_label,
                                            std::uint64_t page_generation) {
  std::vector<std::string> scripts;
  bool answered = false;  // the script being written holds an answer
  for (const auto& delivery : batch) {
    const bool is_answer = delivery.target.has_value();
    if (is_answer &&
        (delivery.target->window_label != window_label || delivery.target->page_generation != page_generation)) {
      continue;
    }
    if (scripts.empty() || (answered && !is_answer)) {
      scripts.emplace_back();
      answered = false;
    }
    // Each on its own, as when every statement was a script of its own.
    std::string& script = scripts.back();
    script += "try{";
    script += delivery.script;
    script += "}catch(e){console.error(e)}\n";
    answered = answered || is_answer;
  }
  return scripts;
}

}  // namespace kovane::shell
