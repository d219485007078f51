#pragma once

// A stand-in for the desktop's notification service on a private session bus: it owns
// org.freedesktop.Notifications and keeps what each Notify call carried. Tests start the bus
// with `PrivateSessionBus`, which sets DBUS_SESSION_BUS_ADDRESS for the process. The bus starts
// no services of its own: on a machine with a notification daemon installed, the ordinary session
// bus would start that daemon for the first notification, and a test of a desktop without the
// service would find one.
//
// Threads: the service answers on a thread of its own with its own main context; the recorded
// notifications sit behind a lock.

#include <gio/gio.h>
#include <signal.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "support/pace.h"

namespace kovane::shell::testing {

struct ReceivedNotification {
  std::string app_name;
  std::string app_icon;
  std::string summary;
  std::string body;
  std::string desktop_entry;  // the "desktop-entry" hint; empty when absent
};

// A dbus-daemon of its own for the test, with a configuration of its own that names no service
// folders (nothing is started on demand), stopped by its pid at the end.
class PrivateSessionBus {
 public:
  PrivateSessionBus() {
    char folder[] = "/tmp/kovane-bus.XXXXXX";
    if (::mkdtemp(folder) == nullptr) return;
    folder_ = folder;
    const auto config = folder_ / "session.conf";
    std::ofstream(config) << "<!DOCTYPE busconfig PUBLIC \"-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN\"\n"
                             " \"http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd\">\n"
                             "<busconfig><type>session</type><listen>unix:dir="
                          << folder_.string()
                          << "</listen><auth>EXTERNAL</auth>"
                             "<policy context=\"default\"><allow send_destination=\"*\" eavesdrop=\"true\"/>"
                             "<allow eavesdrop=\"true\"/><allow own=\"*\"/></policy></busconfig>\n";
    const std::string command =
        "dbus-daemon --config-file='" + config.string() + "' --fork --print-address=1 --print-pid=1 2>/dev/null";
    FILE* out = ::popen(command.c_str(), "r");
    if (!out) return;
    char line[512];
    if (std::fgets(line, sizeof line, out)) address_ = trimmed(line);
    if (std::fgets(line, sizeof line, out)) pid_ = std::atoi(line);
    ::pclose(out);
    if (!address_.empty()) ::setenv("DBUS_SESSION_BUS_ADDRESS", address_.c_str(), 1);
  }
  ~PrivateSessionBus() {
    if (pid_ > 0) ::kill(pid_, SIGTERM);
    std::error_code ignored;
    if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
  }
  PrivateSessionBus(const PrivateSessionBus&) = delete;
  PrivateSessionBus& operator=(const PrivateSessionBus&) = delete;

  bool running() const { return !address_.empty() && pid_ > 0; }
  const std::string& address() const { return address_; }

 private:
  static std::string trimmed(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    return text;
  }
  std::filesystem::path folder_;
  std::string address_;
  int pid_ = 0;
};

class NotificationServer {
 public:
  using Listener = std::function<void(const ReceivedNotification&)>;

  // Connects to the bus at `address` and owns the service's name; `started()` tells whether it did.
  explicit NotificationServer(std::string address, Listener listener = {})
      : address_(std::move(address)),
        listener_(std::move(listener)),
        context_(g_main_context_new()),
        loop_(g_main_loop_new(context_, FALSE)) {
    thread_ = std::thread([this] { serve(); });
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return state_ != State::Starting; });
  }
  ~NotificationServer() {
    // Runs once the loop turns, so a stop that comes before the loop runs is not lost.
    g_main_context_invoke(
        context_,
        +[](gpointer loop) -> gboolean {
          g_main_loop_quit(static_cast<GMainLoop*>(loop));
          return G_SOURCE_REMOVE;
        },
        loop_);
    thread_.join();
    g_main_loop_unref(loop_);
    g_main_context_unref(context_);
  }
  NotificationServer(const NotificationServer&) = delete;
  NotificationServer& operator=(const NotificationServer&) = delete;

  bool started() {
    std::lock_guard lock(mutex_);
    return state_ == State::Serving;
  }

  // Waits until `count` notifications arrived; false after `timeout` on an idle machine.
  bool wait_for(std::size_t count, std::chrono::seconds timeout = std::chrono::seconds(20)) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, kovane::testing::scaled(timeout), [&] { return received_.size() >= count; });
  }
  std::vector<ReceivedNotification> received() {
    std::lock_guard lock(mutex_);
    return received_;
  }

 private:
  enum class State { Starting, Serving, Failed };

  static constexpr const char* kIntrospection =
      "<node><interface name='org.freedesktop.Notifications'>"
      "<method name='Notify'><arg type='s' direction='in'/><arg type='u' direction='in'/>"
      "<arg type='s' direction='in'/><arg type='s' direction='in'/><arg type='s' direction='in'/>"
      "<arg type='as' direction='in'/><arg type='a{sv}' direction='in'/><arg type='i' direction='in'/>"
      "<arg type='u' direction='out'/></method>"
      "<method name='GetCapabilities'><arg type='as' direction='out'/></method>"
      "<method name='GetServerInformation'><arg type='s' direction='out'/><arg type='s' direction='out'/>"
      "<arg type='s' direction='out'/><arg type='s' direction='out'/></method>"
      "<method name='CloseNotification'><arg type='u' direction='in'/></method>"
      "</interface></node>";

  static void on_call(GDBusConnection*, const gchar*, const gchar*, const gchar*, const gchar* method,
                      GVariant* parameters, GDBusMethodInvocation* invocation, gpointer data) {
    auto* self = static_cast<NotificationServer*>(data);
    const std::string name = method;
    if (name == "GetCapabilities") {
      const gchar* capabilities[] = {"body", nullptr};
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(^as)", capabilities));
    } else if (name == "GetServerInformation") {
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(ssss)", "test", "kovane", "1", "1.2"));
    } else if (name == "CloseNotification") {
      g_dbus_method_invocation_return_value(invocation, nullptr);
    } else {
      const gchar *app_name = nullptr, *app_icon = nullptr, *summary = nullptr, *body = nullptr;
      guint32 replaces = 0;
      GVariant* actions = nullptr;
      GVariant* hints = nullptr;
      gint32 timeout = 0;
      g_variant_get(parameters, "(&su&s&s&s@as@a{sv}i)", &app_name, &replaces, &app_icon, &summary, &body, &actions,
                    &hints, &timeout);
      ReceivedNotification received{app_name, app_icon, summary, body, {}};
      if (const gchar* entry = nullptr; g_variant_lookup(hints, "desktop-entry", "&s", &entry)) {
        received.desktop_entry = entry;
      }
      g_variant_unref(actions);
      g_variant_unref(hints);
      g_dbus_method_invocation_return_value(invocation, g_variant_new("(u)", 1u));
      if (self->listener_) self->listener_(received);
      std::lock_guard lock(self->mutex_);
      self->received_.push_back(std::move(received));
      self->changed_.notify_all();
    }
  }

  void serve() {
    g_main_context_push_thread_default(context_);
    GDBusConnection* connection = g_dbus_connection_new_for_address_sync(
        address_.c_str(),
        static_cast<GDBusConnectionFlags>(G_DBUS_CONNECTION_FLAGS_AUTHENTICATION_CLIENT |
                                          G_DBUS_CONNECTION_FLAGS_MESSAGE_BUS_CONNECTION),
        nullptr, nullptr, nullptr);
    bool serving = false;
    if (connection) {
      GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kIntrospection, nullptr);
      static const GDBusInterfaceVTable vtable = {&NotificationServer::on_call, nullptr, nullptr, {}};
      const guint object = g_dbus_connection_register_object(connection, "/org/freedesktop/Notifications",
                                                             node->interfaces[0], &vtable, this, nullptr, nullptr);
      GVariant* reply = g_dbus_connection_call_sync(
          connection, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus", "RequestName",
          g_variant_new("(su)", "org.freedesktop.Notifications", 4u /* do not queue */), G_VARIANT_TYPE("(u)"),
          G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
      if (reply) {
        guint32 answer = 0;
        g_variant_get(reply, "(u)", &answer);
        serving = object != 0 && answer == 1;  // primary owner
        g_variant_unref(reply);
      }
      g_dbus_node_info_unref(node);
    }
    {
      std::lock_guard lock(mutex_);
      state_ = serving ? State::Serving : State::Failed;
      changed_.notify_all();
    }
    g_main_loop_run(loop_);
    if (connection) {
      g_dbus_connection_close_sync(connection, nullptr, nullptr);
      g_object_unref(connection);
    }
    g_main_context_pop_thread_default(context_);
  }

  std::string address_;
  Listener listener_;
  std::mutex mutex_;
  std::condition_variable changed_;
  State state_ = State::Starting;
  std::vector<ReceivedNotification> received_;
  GMainContext* context_;
  GMainLoop* loop_;
  std::thread thread_;
};

}  // namespace kovane::shell::testing
