# Header-only libraries the tools build on: CLI11 for their command lines (dmx::cli11) and
# nlohmann-json for the JSON they write (dmx::json), both from Debian's packages (libcli11-dev,
# nlohmann-json3-dev).
#
# A native build finds them through their CMake packages. A cross build for Windows cannot: its
# search is confined to the MinGW sysroot, and putting the build machine's /usr/include on its
# include path would hide the target's own C library headers behind Linux ones. There the two
# header folders alone are linked into a folder of the build's own, which then becomes the
# include folder; DMX_HEADER_LIBRARIES_DIR says where the headers are.

set(DMX_HEADER_LIBRARIES_DIR "/usr/include" CACHE PATH
    "Folder holding CLI/CLI.hpp and nlohmann/json.hpp, for cross builds")

function(dmx_header_library target header_folder header)
  add_library(${target} INTERFACE IMPORTED GLOBAL)
  set(source "${DMX_HEADER_LIBRARIES_DIR}/${header_folder}")
  if(NOT EXISTS "${source}/${header}")
    message(FATAL_ERROR "${source}/${header} is missing: install libcli11-dev and "
                        "nlohmann-json3-dev, or set DMX_HEADER_LIBRARIES_DIR")
  endif()
  set(staged "${PROJECT_BINARY_DIR}/header_libraries")
  file(MAKE_DIRECTORY "${staged}")
  file(CREATE_LINK "${source}" "${staged}/${header_folder}" SYMBOLIC)
  set_target_properties(${target} PROPERTIES INTERFACE_INCLUDE_DIRECTORIES "${staged}"
                                             INTERFACE_SYSTEM_INCLUDE_DIRECTORIES "${staged}")
endfunction()

if(CMAKE_CROSSCOMPILING)
  dmx_header_library(dmx::cli11 CLI CLI.hpp)
  dmx_header_library(dmx::json nlohmann json.hpp)
else()
  find_package(CLI11 CONFIG REQUIRED)
  find_package(nlohmann_json CONFIG REQUIRED)
  add_library(dmx::cli11 INTERFACE IMPORTED GLOBAL)
  target_link_libraries(dmx::cli11 INTERFACE CLI11::CLI11)
  add_library(dmx::json INTERFACE IMPORTED GLOBAL)
  target_link_libraries(dmx::json INTERFACE nlohmann_json::nlohmann_json)
endif()
