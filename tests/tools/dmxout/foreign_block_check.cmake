# Another user's block: it is readable by its owner alone, so dmxout run by anyone else can only
# say whose it is and what to do. As root the plug-in makes the block through plughost and the
# block is given to the user daemon; dmxout, copied where every user may run it, then runs as the
# user nobody, which is what a second user meets. It must end with exit code 1 and one line that
# names the owner and the way out. The block is set aside first and put back at the end. Used as
# cmake -P with PLUGHOST, PLUGIN and DMXOUT.
#
# Giving a file away and running as another user need root: elsewhere the test skips, unless
# DMX_REQUIRE_PEER_PLUGINS is set (as .ci/run does) or CI is true; then it fails.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  if((DEFINED ENV{DMX_REQUIRE_PEER_PLUGINS} AND NOT "$ENV{DMX_REQUIRE_PEER_PLUGINS}" STREQUAL ""
      AND NOT "$ENV{DMX_REQUIRE_PEER_PLUGINS}" STREQUAL "0") OR "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "the foreign block test needs root, to run dmxout as another user")
  endif()
  message("FOREIGN BLOCK NEEDS ROOT")
  return()
endif()

set(block /dev/shm/dmx512map_ruk)
set(aside /dev/shm/dmx512map_ruk.dmxout_foreign_check)
string(RANDOM LENGTH 8 suffix)
set(folder "/tmp/dmxout_foreign_check_${suffix}")
if(EXISTS "${block}")
  file(RENAME "${block}" "${aside}")
endif()

function(finish)
  file(REMOVE "${block}")
  file(REMOVE_RECURSE "${folder}")
  if(EXISTS "${aside}")
    file(RENAME "${aside}" "${block}")
  endif()
endfunction()

function(fail message)
  finish()
  message(FATAL_ERROR "${message}")
endfunction()

execute_process(COMMAND "${PLUGHOST}" set "${PLUGIN}" 1=1 --display RESULT_VARIABLE status
                OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("making the block failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND chown daemon "${block}" RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("chown daemon ${block} failed: ${err}")
endif()

# The build folder may lie where other users cannot reach (under /root, say).
file(MAKE_DIRECTORY "${folder}")
file(COPY "${DMXOUT}" DESTINATION "${folder}"
     FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ
                      WORLD_EXECUTE)
get_filename_component(program "${DMXOUT}" NAME)
execute_process(COMMAND setpriv --reuid=nobody --regid=nogroup --clear-groups
                        "${folder}/${program}" --artnet 127.0.0.1
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err TIMEOUT 20)
set(line "^dmxout: cannot read the shared block \"dmx512map_ruk\" \\(Permission denied\\): it belongs to user daemon; run dmxout as daemon, or remove the block as daemon or root \\(rm /dev/shm/dmx512map_ruk\\)\n$")
if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "${line}")
  fail("dmxout on another user's block: exit ${status}\n--- stdout:\n${out}--- stderr:\n${err}")
endif()
finish()
message(STATUS "another user's block: its owner and the way out said")
