#pragma once

// Where this build put the programs and data the tests run. The paths are compiled into one small
// file, so the tests themselves compile alike in every clone and the compiler cache serves them.

namespace kovane::test_paths {

const char* native_driver();    // the native layer's test driver program
const char* native_fixtures();  // the native tests' picture fixtures
const char* page_fixtures();    // the requests the page's own tests write
const char* model_tools();      // the segmentation model's converter and reference scripts
const char* model_source();     // the segmentation model as fetched
const char* system_python();    // the Python that runs those scripts
const char* media_plugin();     // the GStreamer plugin the web view's process loads

}  // namespace kovane::test_paths
