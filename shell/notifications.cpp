#include "shell/notifications.h"

#include <libnotify/notify.h>

#include "shell/gobject_ptr.h"
#include "shell/shell_log.h"

namespace kovane::shell {
namespace {

constexpr std::string_view kTarget = "kovane_shell::notifications";

}  // namespace

Notifier::Notifier(std::string app_name) : app_name_(std::move(app_name)), worker_([this] { run(); }) {}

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
  bool ready = false;
  while (true) {
    std::pair<std::string, std::string> next;
    {
      std::unique_lock lock(mutex_);
      wake_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) break;
      next = std::move(queue_.front());
      queue_.pop_front();
    }
    if (!ready) ready = notify_init(app_name_.c_str());
    if (!ready) {
      shell_log(spdlog::level::debug, kTarget, "notifications are not available");
      continue;
    }
    auto notification = GObjectPtr<NotifyNotification>::adopt(
        notify_notification_new(next.first.c_str(), next.second.c_str(), nullptr));
    GError* raw_error = nullptr;
    if (!notify_notification_show(notification.get(), &raw_error)) {
      GErrorPtr error(raw_error);
      shell_log(spdlog::level::debug, kTarget, "notification not shown: {}", error ? error->message : "unknown error");
    }
  }
  if (ready) notify_uninit();
}

}  // namespace kovane::shell
