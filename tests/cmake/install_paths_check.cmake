# Where cmake --install puts the plug-ins on Linux, seen from a user's side. Used as cmake -P with
# SOURCE_DIR, BUILD_DIR (a configured build tree), VST_DIR (its DMX_VST_INSTALL_DIR), GENERATOR,
# CXX (the compiler) and STAGE (a scratch folder, emptied first). Three cases:
# - the build at hand, installed with a HOME of the test's own: the plug-ins land in HOME/.vst,
#   whoever configured the build (or, when VST_DIR is set, where VST_DIR says);
# - the same without any HOME: under the prefix, in lib/vst;
# - a build configured with -DDMX_VST_INSTALL_DIR=lib/vst from another folder: the plug-ins land
#   under the prefix, not in the folder cmake ran in.
file(REMOVE_RECURSE "${STAGE}")
file(MAKE_DIRECTORY "${STAGE}/home" "${STAGE}/elsewhere")
set(plugin_names dmx_bridge.so dmx_bridge_live.so)

function(install_plugin build prefix)
  execute_process(COMMAND "${CMAKE_COMMAND}" -E env ${ARGN}
                          "${CMAKE_COMMAND}" --install "${build}" --component plugin
                          --prefix "${prefix}"
                  RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "cmake --install ${build} failed:\n${log}")
  endif()
endfunction()

# Each plug-in must lie under STAGE once, in the folder wanted, and nowhere else.
function(expect_only folder what)
  foreach(plugin_name IN LISTS plugin_names)
    file(GLOB_RECURSE found "${STAGE}/*/${plugin_name}")
    list(FILTER found EXCLUDE REGEX "^${STAGE}/build/")
    if(NOT found STREQUAL "${folder}/${plugin_name}")
      message(FATAL_ERROR "${what}: wanted only ${folder}/${plugin_name}, found '${found}'")
    endif()
    file(REMOVE ${found})
  endforeach()
  message(STATUS "${what}: ${folder}")
endfunction()

if(VST_DIR STREQUAL "")
  set(wanted "${STAGE}/home/.vst")
elseif(IS_ABSOLUTE "${VST_DIR}")
  message(STATUS "this build installs into ${VST_DIR}: the HOME cases do not apply to it")
  set(wanted "")
else()
  set(wanted "${STAGE}/prefix/${VST_DIR}")
endif()
if(wanted)
  install_plugin("${BUILD_DIR}" "${STAGE}/prefix" "HOME=${STAGE}/home")
  expect_only("${wanted}" "installed with HOME=${STAGE}/home")
  if(VST_DIR STREQUAL "")
    install_plugin("${BUILD_DIR}" "${STAGE}/prefix" --unset=HOME)
    expect_only("${STAGE}/prefix/lib/vst" "installed without HOME")
  endif()
endif()

# A build of the plug-ins alone, configured from a folder of its own with a relative folder.
execute_process(COMMAND "${CMAKE_COMMAND}" -S "${SOURCE_DIR}" -B "${STAGE}/build" -G "${GENERATOR}"
                        "-DCMAKE_CXX_COMPILER=${CXX}" -DCMAKE_BUILD_TYPE=Release
                        -DDMX_BUILD_TESTS=OFF -DDMX_REQUIRE_OLA=OFF -DDMX_VST_INSTALL_DIR=lib/vst
                WORKING_DIRECTORY "${STAGE}/elsewhere"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "configuring with -DDMX_VST_INSTALL_DIR=lib/vst failed:\n${log}")
endif()
execute_process(COMMAND "${CMAKE_COMMAND}" --build "${STAGE}/build"
                        --target dmx_bridge dmx_bridge_live
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "building the plug-ins failed:\n${log}")
endif()
install_plugin("${STAGE}/build" "${STAGE}/prefix" "HOME=${STAGE}/home")
expect_only("${STAGE}/prefix/lib/vst" "-DDMX_VST_INSTALL_DIR=lib/vst")
file(REMOVE_RECURSE "${STAGE}")
