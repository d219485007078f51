/*
 * Shows desktop notifications from a worker thread fed by a queue. notify adds a title and body
 * under the lock and wakes the worker, which takes them out in order and hands each to show. The
 * destructor sets the stop flag, wakes the worker and joins it.
 */
#include "shell/notifications.h"

#include <libnotify/notify.h>

#include "shell/gobject_ptr.h"
#include "shell/shell_log.h"

namespace kovane::shell {
namespace {

constexpr std::string_view kTarget = "kovane_shell::notifications";

}  // namespace

// The thread starts inside the initialiser list, so worker_ has to stay the last member: run uses
// the mutex, queue and flags at once.
Notifier::Notifier(NotifierIdentity identity) : identity_(std::move(identity)), worker_([this] { run(); }) {}

Notifier::~Notifier() {
  {
    std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  wake_.notify_one();
  worker_.join();
}

void Notifier::notify(std::string title, std::string body) {
  {
    std::lock_guard lock(mutex_);
    queue_.emplace_back(std::move(title), std::move(body));
  }
  wake_.notify_one();
}

void Notifier::run() {
  while (true) {
    std::pair<std::string, std::string> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      // Stopping wins over a filled queue: notifications still waiting at shutdown are dropped, so
      // the join waits for at most the one being shown.
      if (stopping_) break;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    // Called after the lock is released, so a slow notification service does not hold up notify.
    show(next.first, next.second);
  }
  if (initialised_) notify_uninit();
}

void Notifier::show(const std::string& title, const std::string& body) {
  // A failed initialisation leaves the flag false, so the next notification tries again.
  if (!initialised_) initialised_ = notify_init(identity_.app_name.c_str());
  GErrorPtr error;
  if (initialised_) {
    auto notification = GObjectPtr<NotifyNotification>::adopt(
        notify_notification_new(title.c_str(), body.c_str(), identity_.icon_name.c_str()));
    notify_notification_set_app_name(notification.get(), identity_.app_name.c_str());
    notify_notification_set_hint_string(notification.get(), "desktop-entry", identity_.desktop_entry.c_str());
    GError* raw_error = nullptr;
    if (notify_notification_show(notification.get(), &raw_error)) return;
    error.reset(raw_error);
  }
  // A desktop without a notification service is an ordinary desktop: say so once.
  if (unavailable_logged_) return;
  unavailable_logged_ = true;
  shell_log(spdlog::level::info, kTarget, "notifications are not shown: the desktop has no notification service ({})",
            error ? error->message : "no session bus");
}

}  // namespace kovane::shell
