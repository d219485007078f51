/*
 * Starts the program, giving run_app start_loading as the native layer's loader.
 */
#include "lib/run_app.h"
#include "native_module/loaded_layer.h"

int main(int argc, char** argv) {
  kovane::run_app(argc, argv, &kovane::native_module::start_loading);
}
