# Checks that the plug-in library exports exactly its entry points, main and VSTPluginMain, as
# plain undecorated symbols. Run with -DPLUGIN=<library> -DNM=<nm>.
execute_process(COMMAND "${NM}" -D --defined-only "${PLUGIN}"
                OUTPUT_VARIABLE symbols RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "nm could not read ${PLUGIN}")
endif()
string(REGEX MATCHALL "[^\n]+" lines "${symbols}")
set(exported "")
foreach(line IN LISTS lines)
  string(REGEX REPLACE "^[0-9a-fA-F]* *[A-Za-z] " "" name "${line}")
  list(APPEND exported "${name}")
endforeach()
list(SORT exported)
if(NOT exported STREQUAL "VSTPluginMain;main")
  message(FATAL_ERROR "expected exports VSTPluginMain;main, found: ${exported}")
endif()
message(STATUS "exports: ${exported}")
