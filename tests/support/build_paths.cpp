/*
 * Each function returns a KOVANE_ macro that the build must define; without the definition this
 * file does not compile, so no test gets an empty path.
 */
#include "support/build_paths.h"

namespace kovane::test_paths {

const char* native_driver() {
  return KOVANE_NATIVE_DRIVER;
}
const char* native_fixtures() {
  return KOVANE_TEST_FIXTURES;
}
const char* page_fixtures() {
  return KOVANE_PAGE_FIXTURES;
}
const char* model_tools() {
  return KOVANE_MODEL_TOOLS;
}
const char* model_source() {
  return KOVANE_MODEL_SOURCE;
}
const char* system_python() {
  return KOVANE_SYSTEM_PYTHON;
}
const char* media_plugin() {
  return KOVANE_MEDIA_PLUGIN;
}

}  // namespace kovane::test_paths
