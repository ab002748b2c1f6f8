# Checks which DLLs a Windows program imports, from its PE tables: exactly the expected system
# DLLs. A MinGW runtime DLL in the list would keep the program from starting on a user's machine;
# WS2_32.dll is for dmxout.exe alone, the one program that uses the network.
# Run with -DPROGRAM=<program> -DOBJDUMP=<objdump of the target> -DEXPECTED=<DLLs, upper case,
# sorted, separated by '|'>.
execute_process(COMMAND "${OBJDUMP}" -p "${PROGRAM}" OUTPUT_VARIABLE tables RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${PROGRAM}")
endif()
include("${CMAKE_CURRENT_LIST_DIR}/../../support/pe_imports.cmake")
pe_imports("${tables}" imports)
string(REPLACE "|" ";" expected "${EXPECTED}")
if(NOT imports STREQUAL expected)
  message(FATAL_ERROR "${PROGRAM}: expected imports ${expected}, found: ${imports}")
endif()
