#pragma once

// The native layer's three C functions as the host reaches them. The tests, drivers and
// benchmarks link the layer in (c_api_linked.cpp); the program loads it as a module of its own
// while its window opens (lib/native_module.cpp), so these may wait until it has loaded.

#include "kovane_native.h"

namespace kovane::native {

struct CApi {
  char* (*invoke)(const char* request_json) = nullptr;
  void (*free_string)(char* reply) = nullptr;
  void (*set_event_handler)(KovaneNativeEventHandler handler) = nullptr;
};

// The layer's functions; waits for the layer to load the first time. A layer that failed to load
// gives functions that answer every request with an error reply naming the reason.
const CApi& c_api();

}  // namespace kovane::native
