# Drives a third-party VST 2 plug-in from a Debian package with plughost, as a black box: info,
# params and process must each load it, drive it, close it and exit cleanly. Used as cmake -P
# with PLUGHOST, FILE (the plug-in's file name) and PACKAGE (the package that ships it).
#
# A plug-in that is not installed skips the test, unless DMX_REQUIRE_PEER_PLUGINS is set in the
# environment (.ci/run sets it) or CI is true: then it fails.
set(folders "")
if(DEFINED ENV{VST_PATH})
  string(REPLACE ":" ";" folders "$ENV{VST_PATH}")
endif()
list(APPEND folders /usr/lib/vst /usr/lib/lxvst /usr/local/lib/vst /usr/local/lib/lxvst)
set(plugin "")
foreach(folder IN LISTS folders)
  file(GLOB_RECURSE found "${folder}/${FILE}")
  if(found)
    list(GET found 0 plugin)
    break()
  endif()
endforeach()
if(NOT plugin)
  if((DEFINED ENV{DMX_REQUIRE_PEER_PLUGINS} AND NOT "$ENV{DMX_REQUIRE_PEER_PLUGINS}" STREQUAL ""
      AND NOT "$ENV{DMX_REQUIRE_PEER_PLUGINS}" STREQUAL "0") OR "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "${FILE} is not installed: apt-get install ${PACKAGE}")
  endif()
  message("PEER PLUGIN MISSING: ${FILE} (apt-get install ${PACKAGE})")
  return()
endif()

# Runs plughost with the given arguments; it must succeed and say nothing on stderr.
function(drive result)
  execute_process(COMMAND "${PLUGHOST}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  if(NOT status EQUAL 0 OR NOT err STREQUAL "")
    message(FATAL_ERROR "plughost ${ARGN}: exit '${status}'\n--- stdout:\n${out}--- stderr:\n${err}")
  endif()
  set(${result} "${out}" PARENT_SCOPE)
endfunction()

function(expect json wanted)
  string(JSON value GET "${json}" ${ARGN})
  if(NOT value STREQUAL wanted)
    message(FATAL_ERROR "${plugin}: ${ARGN} is '${value}', wanted '${wanted}'\n${json}")
  endif()
endfunction()

drive(info info "${plugin}" --json)
expect("${info}" 0x56737450 magic)
string(JSON parameters GET "${info}" parameters)

drive(params params "${plugin}" --json)
string(JSON rows LENGTH "${params}" parameters)
if(NOT rows EQUAL parameters)
  message(FATAL_ERROR "${plugin}: params listed ${rows} of ${parameters} parameters")
endif()

drive(audio process "${plugin}" --frames 256 --blocks 4 --json)
expect("${audio}" ON runs 0 offered)
expect("${audio}" ON runs 0 touched)
expect("${audio}" OFF runs 0 nonFinite)
string(JSON uniqueId GET "${info}" uniqueId)
message(STATUS "${plugin} ('${uniqueId}', ${parameters} parameters): info, params, process")
