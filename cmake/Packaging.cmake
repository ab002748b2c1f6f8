# Installing and packaging.
#
# cmake --install puts the plug-in where hosts look for VST 2 plug-ins. On Linux that is ~/.vst of
# the installing user unless DMX_VST_INSTALL_DIR says otherwise (a relative folder lies under
# CMAKE_INSTALL_PREFIX); the tools (component "tools": plughost, dmxframe, dmxout with its systemd
# user unit, the example cues) are installed only on request:
#   cmake --install build/release --component tools --prefix ~/.local
# On Windows everything lands flat in the install folder, which is also the layout of the ZIP
# that cpack makes: the two DLLs, plughost, dmxframe, dmxout, the README and the example cues.

# The folder is a STRING, not a PATH: CMake makes a relative PATH given with -D absolute against
# the folder cmake runs in, which would put the plug-in into the source tree. Empty means
# ~/.vst of whoever installs: HOME is read when cmake --install runs, not when the build was
# configured, so HOME=... cmake --install and sudo install where the user expects.
if(WIN32)
  set(dmx_default_vst_dir ".")
else()
  set(dmx_default_vst_dir "")
endif()
# Builds configured before kept the configuring user's ~/.vst as a PATH; that old default goes.
get_property(dmx_vst_dir_type CACHE DMX_VST_INSTALL_DIR PROPERTY TYPE)
if(dmx_vst_dir_type STREQUAL "PATH" AND DMX_VST_INSTALL_DIR STREQUAL "$ENV{HOME}/.vst")
  unset(DMX_VST_INSTALL_DIR CACHE)
endif()
set(DMX_VST_INSTALL_DIR "${dmx_default_vst_dir}" CACHE STRING
    "Folder that cmake --install puts the plug-in into (relative: under CMAKE_INSTALL_PREFIX; \
empty: ~/.vst of the installing user)")

# Both plug-ins: hosts list each by its file name.
if(DMX_VST_INSTALL_DIR STREQUAL "")
  # Without a HOME the plug-ins go under the prefix, into a folder Linux hosts search.
  install(CODE "set(dmx_strip \"${CMAKE_STRIP}\")" COMPONENT plugin)
  install(CODE [[
    if(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
      set(dmx_vst_dir "$ENV{HOME}/.vst")
    else()
      set(dmx_vst_dir "${CMAKE_INSTALL_PREFIX}/lib/vst")
    endif()
    foreach(dmx_plugin IN ITEMS "$<TARGET_FILE:dmx_bridge>" "$<TARGET_FILE:dmx_bridge_live>")
      file(INSTALL DESTINATION "${dmx_vst_dir}" TYPE MODULE FILES "${dmx_plugin}")
      if(CMAKE_INSTALL_DO_STRIP AND dmx_strip)
        get_filename_component(dmx_plugin_name "${dmx_plugin}" NAME)
        execute_process(COMMAND "${dmx_strip}" "$ENV{DESTDIR}${dmx_vst_dir}/${dmx_plugin_name}")
      endif()
    endforeach()
  ]] COMPONENT plugin)
else()
  install(TARGETS dmx_bridge dmx_bridge_live LIBRARY DESTINATION "${DMX_VST_INSTALL_DIR}"
          COMPONENT plugin)
endif()

if(WIN32)
  set(dmx_tools_dir ".")
  set(dmx_cues_dir "cues")
  set(dmx_tools_optional "")
else()
  set(dmx_tools_dir "bin")
  set(dmx_cues_dir "share/dmx_bridge/cues")
  set(dmx_tools_optional EXCLUDE_FROM_ALL)
endif()
foreach(tool IN ITEMS plughost dmxframe dmxout)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION "${dmx_tools_dir}" COMPONENT tools
            ${dmx_tools_optional})
  endif()
endforeach()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/tools/plughost/cues/" DESTINATION "${dmx_cues_dir}"
        COMPONENT tools ${dmx_tools_optional})
# dmxout's systemd user unit, written at install time so that it names dmxout where this install
# puts it (the prefix may be given only then). share/systemd/user lies on the user manager's
# search path for the prefixes ~/.local, /usr/local and /usr.
if(NOT WIN32 AND TARGET dmxout)
  set(dmx_unit_source "${PROJECT_SOURCE_DIR}/tools/dmxout/dmxout.service.in")
  set(dmx_unit "${PROJECT_BINARY_DIR}/dmxout.service")
  install(CODE "set(DMXOUT_PROGRAM \"\${CMAKE_INSTALL_PREFIX}/${dmx_tools_dir}/dmxout\")
set(DMXOUT_DOC \"\${CMAKE_INSTALL_PREFIX}/share/doc/dmx_bridge/README.md\")
configure_file(\"${dmx_unit_source}\" \"${dmx_unit}\" @ONLY)"
          COMPONENT tools ${dmx_tools_optional})
  install(FILES "${dmx_unit}" DESTINATION share/systemd/user COMPONENT tools
          ${dmx_tools_optional})
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION share/doc/dmx_bridge
          COMPONENT tools ${dmx_tools_optional})
endif()

if(WIN32)
  install(FILES "${PROJECT_SOURCE_DIR}/README.md" DESTINATION "." COMPONENT docs)
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(dmx_package_target win32)
  else()
    set(dmx_package_target win64)
  endif()
  set(CPACK_GENERATOR ZIP)
  set(CPACK_PACKAGE_NAME dmx_bridge)
  set(CPACK_PACKAGE_VENDOR dmx_bridge)
  set(CPACK_PACKAGE_FILE_NAME "dmx_bridge-${PROJECT_VERSION}-${dmx_package_target}")
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
  set(CPACK_STRIP_FILES ON)
  include(CPack)
endif()
