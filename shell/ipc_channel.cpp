/*
 * Connects a page's script messages to one callback. The constructor injects the bridge script and
 * registers the handler; each message then arrives in on_script_message, which passes on either
 * JSON text or an error with the request's id where one can be read. The signal holds a bare
 * pointer to the channel, so the destructor disconnects it, as the manager may outlive the channel
 * through other references.
 */
#include "shell/ipc_channel.h"

#include <cmath>
#include <string>

#include "config/builtin_config.h"
#include "shell/bridge_script.h"
#include "shell/startup_trace.h"

namespace kovane::shell {
namespace {

// The same name is spelled out in the signal detail in the constructor; the two have to change
// together.
constexpr const char* kHandlerName = "kovane";

// The request id of a message that could not be written as JSON, so it can still be answered.
std::optional<std::uint64_t> message_id(JSCValue* value) {
  if (!jsc_value_is_object(value)) return std::nullopt;
  auto id = GObjectPtr<JSCValue>::adopt(jsc_value_object_get_property(value, "id"));
  if (!id || !jsc_value_is_number(id.get())) return std::nullopt;
  const double number = jsc_value_to_double(id.get());
  // Written as a negated comparison so that NaN is refused too. The upper bound is 2^53 - 1, the
  // last whole number a double holds without ambiguity; 3.5 fails the floor test.
  if (!(number >= 0) || number > 9007199254740991.0 || std::floor(number) != number) return std::nullopt;
  return static_cast<std::uint64_t>(number);
}

}  // namespace

IpcChannel::IpcChannel(MessageFn on_message)
    : manager_(GObjectPtr<WebKitUserContentManager>::adopt(webkit_user_content_manager_new())),
      on_message_(std::move(on_message)) {
  const std::string own_pages = std::string(config::kAppOrigin) + "/*";
  const gchar* allow_list[] = {own_pages.c_str(), nullptr};
  const std::string source(bridge_script());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list, nullptr);
  webkit_user_content_manager_add_script(manager_.get(), script);
  // The manager keeps its own reference to the script.
  webkit_user_script_unref(script);

  // Connected before the handler is registered, so no message can arrive without a listener.
  g_signal_connect(manager_.get(), "script-message-received::kovane", G_CALLBACK(on_script_message), this);
  webkit_user_content_manager_register_script_message_handler(manager_.get(), kHandlerName);
  if (startup_tracing()) trace_page_frames();
}

// Unlike the bridge, this script has no allow list, so it runs on whatever page the main frame
// loads. Its signal handler gets no channel pointer and so can safely stay connected after the
// channel is gone.
void IpcChannel::trace_page_frames() {
  const std::string source(startup_trace_page_script());
  WebKitUserScript* script = webkit_user_script_new(source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(manager_.get(), script);
  webkit_user_script_unref(script);
  const std::string signal = std::string("script-message-received::") + kStartupTraceHandler;
  g_signal_connect(manager_.get(), signal.c_str(),
                   G_CALLBACK(+[](WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer) {
                     G_GNUC_BEGIN_IGNORE_DEPRECATIONS
                     JSCValue* value = webkit_javascript_result_get_js_value(result);
                     G_GNUC_END_IGNORE_DEPRECATIONS
                     GCharPtr text(jsc_value_to_string(value));
                     if (text) startup_mark(text.get());
                   }),
                   nullptr);
  webkit_user_content_manager_register_script_message_handler(manager_.get(), kStartupTraceHandler);
}

IpcChannel::~IpcChannel() {
  webkit_user_content_manager_unregister_script_message_handler(manager_.get(), kHandlerName);
  g_signal_handlers_disconnect_by_data(manager_.get(), this);
}

void IpcChannel::on_script_message(WebKitUserContentManager*, WebKitJavascriptResult* result, gpointer self) {
  auto* channel = static_cast<IpcChannel*>(self);
  G_GNUC_BEGIN_IGNORE_DEPRECATIONS
  JSCValue* value = webkit_javascript_result_get_js_value(result);
  G_GNUC_END_IGNORE_DEPRECATIONS
  GCharPtr json(jsc_value_to_json(value, 0));
  // Null means the value has no JSON form, as with an object that contains itself.
  if (json) {
    channel->on_message_(std::string(json.get()));
    return;
  }
  // Conversion raised an exception in the page's context; clear it so the page goes on.
  if (JSCContext* context = jsc_value_get_context(value)) jsc_context_clear_exception(context);
  channel->on_message_(
      std::unexpected(IpcRequestError{message_id(value), "invalid message: it cannot be read as JSON"}));
}

}  // namespace kovane::shell
