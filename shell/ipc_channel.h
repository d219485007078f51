#pragma once

// The page's side of the channel for one window: a user content manager carrying the bridge
// script (the application's own pages, main frame, at document start) and the "kovane" script
// message handler. Each message reaches `on_message` as JSON text; a message that cannot be
// written as JSON arrives as the request error it is.
//
// Threads: main thread only.

#include <expected>
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/gobject_ptr.h"
#include "shell/ipc_message.h"

namespace kovane::shell {

class IpcChannel {
 public:
  using MessageFn = std::function<void(std::expected<std::string, IpcRequestError> message)>;

  explicit IpcChannel(MessageFn on_message);
  ~IpcChannel();
  IpcChannel(const IpcChannel&) = delete;
  IpcChannel& operator=(const IpcChannel&) = delete;

  WebKitUserContentManager* manager() const { return manager_.get(); }

 private:
  // Only while start-up is traced: the page's frames reach the trace.
  void trace_page_frames();
  static void on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self);

  GObjectPtr<WebKitUserContentManager> manager_;
  MessageFn on_message_;
};

}  // namespace kovane::shell
