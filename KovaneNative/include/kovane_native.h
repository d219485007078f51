#ifndef KOVANE_NATIVE_H
#define KOVANE_NATIVE_H

/* The native media layer's whole interface: JSON texts in, JSON texts out. */

#ifdef __cplusplus
extern "C" {
#endif

/* Receives one event {"event","data"} as NUL-terminated UTF-8, valid only during the call,
   on the thread that emitted it. */
typedef void (*KovaneNativeEventHandler)(const char* event_json);

/* Runs one request {"method","params"} and returns the reply {"ok",...}; the caller frees the
   reply with kovane_native_free_string. Returns NULL only when memory for the reply runs out. */
char* kovane_native_invoke(const char* request_json);

void kovane_native_free_string(char* reply);

/* Registers the event handler; NULL clears it. */
void kovane_native_set_event_handler(KovaneNativeEventHandler handler);

#ifdef __cplusplus
}
#endif

#endif
