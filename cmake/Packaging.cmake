# Installing and packaging.
#
# cmake --install puts the plug-in where hosts look for VST 2 plug-ins. On Linux that is ~/.vst
# unless DMX_VST_INSTALL_DIR says otherwise (a relative folder lies under CMAKE_INSTALL_PREFIX);
# the tools (component "tools") are installed only on request:
#   cmake --install build/release --component tools --prefix ~/.local
# On Windows everything lands flat in the install folder, which is also the layout of the ZIP
# that cpack makes: the two DLLs, plughost, dmxframe, the README and the example cues.

if(WIN32)
  set(dmx_default_vst_dir ".")
elseif(DEFINED ENV{HOME} AND NOT "$ENV{HOME}" STREQUAL "")
  set(dmx_default_vst_dir "$ENV{HOME}/.vst")
else()
  set(dmx_default_vst_dir "lib/vst")
endif()
set(DMX_VST_INSTALL_DIR "${dmx_default_vst_dir}" CACHE PATH
    "Folder that cmake --install puts the plug-in into (relative: under CMAKE_INSTALL_PREFIX)")

# Both plug-ins: hosts list each by its file name.
install(TARGETS dmx_bridge dmx_bridge_live LIBRARY DESTINATION "${DMX_VST_INSTALL_DIR}"
        COMPONENT plugin)

if(WIN32)
  set(dmx_tools_dir ".")
  set(dmx_cues_dir "cues")
  set(dmx_tools_optional "")
else()
  set(dmx_tools_dir "bin")
  set(dmx_cues_dir "share/dmx_bridge/cues")
  set(dmx_tools_optional EXCLUDE_FROM_ALL)
endif()
foreach(tool IN ITEMS plughost dmxframe)
  if(TARGET ${tool})
    install(TARGETS ${tool} RUNTIME DESTINATION "${dmx_tools_dir}" COMPONENT tools
            ${dmx_tools_optional})
  endif()
endforeach()
install(DIRECTORY "${PROJECT_SOURCE_DIR}/tools/plughost/cues/" DESTINATION "${dmx_cues_dir}"
        COMPONENT tools ${dmx_tools_optional})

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
