#pragma once

// The scripts on their way into the pages: command answers and events, queued in the order they
// were handed over and taken by the main thread once per turn of its loop. A page runs a turn's
// events and the answer after them as one script, so a busy page never draws between an event and
// the answer that follows it, and a busy main loop never sends each of them on its own.
//
// Threads: `push` from any thread; `take` and `page_batch_script` on the main thread.

#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace kovane::shell {

// One page: a window's web view as it was loaded when the request came.
struct PageTarget {
  std::string window_label;
  std::uint64_t page_generation = 0;
};

struct PageDelivery {
  std::string script;                // one statement
  std::optional<PageTarget> target;  // an answer's page; unset for an event, which every page gets
  std::string event;                 // an event's name, for the shell's own listeners
  std::string payload_json;          // an event's payload
  std::string trace;                 // what the start-up trace calls it
};

class PageOutbox {
 public:
  using WakeFn = std::function<void()>;

  // `wake` asks the main thread to take the queue; it is called once for each batch.
  explicit PageOutbox(WakeFn wake);

  void push(PageDelivery delivery);
  // Everything queued so far, oldest first.
  std::vector<PageDelivery> take();

 private:
  WakeFn wake_;
  std::mutex mutex_;
  std::vector<PageDelivery> queue_;
};

// The scripts a page runs for a batch, in order: the answers meant for it and every event, each
// statement kept apart from another's failure. A script ends before an event that follows an
// answer: the page settles its promises after the script, and an answer must be seen before a
// later event. Empty when nothing in the batch is for the page.
std::vector<std::string> page_batch_scripts(std::span<const PageDelivery> batch, std::string_view window_label,
                                            std::uint64_t page_generation);

}  // namespace kovane::shell
