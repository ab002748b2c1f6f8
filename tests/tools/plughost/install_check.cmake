# Installs the plug-ins and the tools into a temporary folder and drives each installed plug-in
# with the installed plughost. Used as cmake -P with BUILD_DIR (the build tree), STAGE (a
# scratch folder, emptied first), PLUGINS (FILE_NAME=UNIQUE_ID for each plug-in, separated by
# '|') and, in cross builds, EMULATOR (the command that runs the target's programs, separated by
# '|').
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${STAGE}")

# The plug-in's folder may be absolute (~/.vst by default on Linux) or relative to the prefix
# (Windows): DESTDIR stages the one, the prefix the other, and both stay inside STAGE.
execute_process(COMMAND "${CMAKE_COMMAND}" -E env "DESTDIR=${STAGE}/root"
                        "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component plugin
                        --prefix /prefix
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the plug-in failed:\n${log}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component tools
                        --prefix "${STAGE}/tools"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the tools failed:\n${log}")
endif()

file(GLOB_RECURSE programs "${STAGE}/tools/plughost" "${STAGE}/tools/plughost.exe")
if(NOT programs)
  message(FATAL_ERROR "no installed plughost under ${STAGE}/tools")
endif()
file(GLOB_RECURSE cues "${STAGE}/tools/*.cue")
list(LENGTH cues cueCount)
if(cueCount LESS 2)
  message(FATAL_ERROR "the example cues were not installed: ${cues}")
endif()

string(REPLACE "|" ";" wanted_plugins "${PLUGINS}")
foreach(wanted IN LISTS wanted_plugins)
  string(REGEX REPLACE "=.*" "" name "${wanted}")
  string(REGEX REPLACE "^[^=]*=" "" wanted_id "${wanted}")
  file(GLOB_RECURSE plugins "${STAGE}/root/${name}")
  list(LENGTH plugins count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "wanted one installed ${name} under ${STAGE}/root, found: ${plugins}")
  endif()
  execute_process(COMMAND ${emulator} ${programs} info ${plugins} --json
                  RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "the installed plughost could not load the installed ${name}:\n${err}")
  endif()
  string(JSON id GET "${out}" uniqueId)
  if(NOT id STREQUAL wanted_id)
    message(FATAL_ERROR "the installed ${name} answers unique ID '${id}', wanted '${wanted_id}'")
  endif()
  message(STATUS "installed ${plugins} loads with ${programs}")
endforeach()
file(REMOVE_RECURSE "${STAGE}")
