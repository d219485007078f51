/* The module's own file: its contents are the layer's archive, linked in whole (CMakeLists.txt). */
typedef int kovane_native_module_has_no_code_of_its_own;
