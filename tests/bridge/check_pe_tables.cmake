# Checks a Windows build of the plug-in library from its PE tables: it is a DLL of the expected
# machine kind, it imports only the system DLLs KERNEL32.dll and msvcrt.dll (a MinGW runtime DLL
# in the list would keep the plug-in from loading on a user's machine), and it exports exactly
# one function, the undecorated main.
# Run with -DPLUGIN=<library> -DOBJDUMP=<objdump of the target> -DFORMAT=<pei-i386|pei-x86-64>.
execute_process(COMMAND "${OBJDUMP}" -p "${PLUGIN}"
                OUTPUT_VARIABLE tables RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "objdump could not read ${PLUGIN}")
endif()

set(failures "")

if(NOT tables MATCHES "file format ${FORMAT}\n")
  string(REGEX MATCH "file format [^\n]*" found "${tables}")
  string(APPEND failures "expected file format ${FORMAT}, found: ${found}\n")
endif()

if(NOT tables MATCHES "\nCharacteristics [^\n]*\n(\t[^\n]*\n)*\tDLL\n")
  string(APPEND failures "the file is not marked as a DLL\n")
endif()

include("${CMAKE_CURRENT_LIST_DIR}/../support/pe_imports.cmake")
pe_imports("${tables}" imports)
if(NOT imports STREQUAL "KERNEL32.DLL;MSVCRT.DLL")
  string(APPEND failures "expected imports KERNEL32.DLL;MSVCRT.DLL, found: ${imports}\n")
endif()

# The exported names are the entries of the name pointer table, up to the next empty line.
set(exports "")
string(FIND "${tables}" "[Ordinal/Name Pointer] Table\n" start)
if(start GREATER_EQUAL 0)
  string(SUBSTRING "${tables}" ${start} -1 rest)
  string(REGEX MATCH "Table\n([^\n]+\n)*" export_block "${rest}")
  string(REGEX MATCHALL "\\[ *[0-9]+\\] [^\n]+" export_lines "${export_block}")
  foreach(line IN LISTS export_lines)
    string(REGEX REPLACE "^\\[ *[0-9]+\\] " "" name "${line}")
    list(APPEND exports "${name}")
  endforeach()
endif()
if(NOT exports STREQUAL "main")
  string(APPEND failures "expected the single export main, found: ${exports}\n")
endif()

if(failures)
  message(FATAL_ERROR "${PLUGIN}:\n${failures}")
endif()
message(STATUS "${FORMAT}; imports: ${imports}; exports: ${exports}")
