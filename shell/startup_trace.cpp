/*
 * Decides once per run whether startup tracing is on and, while it is, passes milestones to
 * trace::write_line. It also supplies the script through which the page posts its own milestones
 * to the kovaneStartup handler.
 */
#include "shell/startup_trace.h"

#include <cstdlib>

#include "kovane_trace_line.h"

namespace kovane::shell {

bool startup_tracing() {
  // Read on the first call only, so a later change to the environment has no effect. Being set is
  // enough, even to an empty value.
  static const bool enabled = std::getenv("KOVANE_STARTUP_TRACE") != nullptr;
  return enabled;
}

void startup_mark(std::string_view milestone, std::string_view detail) {
  if (!startup_tracing()) return;
  trace::write_line("kovane-startup", milestone, detail);
}

// Changes that arrive before the next animation frame share one message, and reports stop after 30
// frames. A busy page with no h1, no hash and some skeletons reports "page frame: #/ loading with
// placeholders".
std::string_view startup_trace_page_script() {
  // The first frames after the page's content changed, each named by its route and what it shows.
  static constexpr std::string_view kScript = R"JS((function () {
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kovaneStartup;
  if (!handler) return;
  handler.postMessage('page script runs');
  var frames = 0;
  var pending = false;
  function describe() {
    var heading = document.querySelector('h1');
    var busy = document.querySelector('[aria-busy="true"]');
    var what = heading ? heading.textContent : busy ? 'loading' : 'empty';
    var skeletons = document.querySelectorAll('.skeleton-shimmer').length;
    return (location.hash || '#/') + ' ' + what + (skeletons ? ' with placeholders' : '');
  }
  new MutationObserver(function () {
    if (pending || frames >= 30) return;
    pending = true;
    requestAnimationFrame(function () {
      pending = false;
      frames++;
      handler.postMessage('page frame: ' + describe());
    });
  }).observe(document, { subtree: true, childList: true, attributes: true });
})();
)JS";
  return kScript;
}

}  // namespace kovane::shell
