/*
 * Supplies the JavaScript that gives a page its bridge to the program. invoke posts an id, a
 * command and arguments to the message handler and keeps the promise in pending until __resolve is
 * called with the same id. Events go another way: __emit picks the listeners with a matching name
 * and runs their registered callbacks. The two paths meet when a listen request succeeds, since
 * its answer becomes the key under which the listener is stored.
 */
#include "shell/bridge_script.h"

namespace kovane::shell {

std::string_view bridge_script() {
  // Running the script again in the same page changes nothing, so requests in flight survive. The
  // answer to a listen request must arrive before its first event, as __emit skips listeners not
  // yet stored. Request ids start at a random multiple of 4096 plus 1, for example 3 * 4096 + 1 =
  // 12289, and unknown ids are ignored. Dragging starts only on a single press of the primary
  // button, and a control inside the drag region prevents it.
  static constexpr std::string_view kScript = R"JS((function () {
  'use strict';
  if (window.__KOVANE_BRIDGE__) return;
  var handler = window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.kovane;
  if (!handler) return;
  var post = handler.postMessage.bind(handler);

  // A page starts its request ids at random, so an answer meant for an earlier page cannot match.
  var nextRequest = Math.floor(Math.random() * 0x100000) * 0x1000 + 1;
  var pending = new Map();
  var nextCallback = 1;
  var callbacks = new Map();
  var listeners = new Map();

  function transformCallback(fn, once) {
    var id = nextCallback++;
    callbacks.set(id, { fn: fn, once: !!once });
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    var entry = callbacks.get(id);
    if (!entry) return;
    if (entry.once) callbacks.delete(id);
    try {
      entry.fn(payload);
    } catch (error) {
      console.error(error);
    }
  }

  function invoke(cmd, args, options) {
    return new Promise(function (resolve, reject) {
      var id = nextRequest++;
      var sent = args === undefined || args === null ? {} : args;
      pending.set(id, { resolve: resolve, reject: reject, cmd: cmd, args: sent });
      try {
        post({ id: id, cmd: cmd, args: sent });
      } catch (error) {
        pending.delete(id);
        reject(String(error));
      }
    });
  }

  function resolveRequest(id, ok, value) {
    var request = pending.get(id);
    if (!request) return;
    pending.delete(id);
    if (ok && request.cmd === 'plugin:event|listen') {
      listeners.set(value, { event: request.args.event, handler: request.args.handler });
    } else if (ok && request.cmd === 'plugin:event|unlisten') {
      listeners.delete(request.args.eventId);
    }
    if (ok) request.resolve(value);
    else request.reject(value);
  }

  function emit(event, payload) {
    listeners.forEach(function (listener, eventId) {
      if (listener.event === event) runCallback(listener.handler, { event: event, id: eventId, payload: payload });
    });
  }

  function convertFileSrc(path, protocol) {
    return (protocol || 'asset') + '://localhost/' + encodeURIComponent(path);
  }

  var interactive = 'a[href], button, input, select, textarea, summary, [contenteditable=""], ' +
    '[contenteditable="true"], [role="button"], [role="link"], [role="menuitem"], [role="tab"], ' +
    '[role="checkbox"], [role="switch"], [role="slider"], [data-kovane-drag-region="false"]';

  document.addEventListener('mousedown', function (event) {
    if (event.button !== 0 || event.detail !== 1) return;
    var target = event.target;
    if (!(target instanceof Element)) return;
    var region = target.closest('[data-kovane-drag-region]');
    if (!region || region.getAttribute('data-kovane-drag-region') === 'false') return;
    var excluded = target.closest(interactive);
    if (excluded && region.contains(excluded)) return;
    invoke('plugin:window|start_dragging').catch(function () {});
  }, true);

  var bridge = Object.freeze({
    invoke: invoke,
    transformCallback: transformCallback,
    unregisterCallback: unregisterCallback,
    convertFileSrc: convertFileSrc,
    __resolve: resolveRequest,
    __emit: emit
  });
  Object.defineProperty(window, '__KOVANE_BRIDGE__', { value: bridge, writable: false, configurable: false });
})();
)JS";
  // The view refers to static storage, so it stays valid after the return.
  return kScript;
}

}  // namespace kovane::shell
