# cmake -DMODULE=<shared object> -DOUTPUT=<file> -P library_load_order.cmake
# Writes the libraries the module needs, one name per line, those the loader would load last
# first, so that loading them in this order adds few at a time.
execute_process(COMMAND ldd ${MODULE} OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "ldd ${MODULE} failed")
endif()
string(REPLACE "\n" ";" lines "${listing}")
set(names)
foreach(line IN LISTS lines)
  if(line MATCHES "^[ \t]*([^ \t]+) => ")
    list(PREPEND names ${CMAKE_MATCH_1})
  endif()
endforeach()
list(JOIN names "\n" text)
file(WRITE ${OUTPUT} "${text}\n")
