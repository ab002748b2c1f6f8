# Another user's block: the plug-in publishes nothing into it, so plughost must not claim a
# publication. As root the block is made and then given to the user nobody, which is what a run
# as a second user meets; set --display must fail with the owner and the way out, a look must
# say nothing reached the block, and the block must keep its level. The block is set aside first
# and put back at the end. Used as cmake -P with PLUGHOST, DMXFRAME and PLUGIN.
#
# Giving a file away needs root: elsewhere the test skips, unless DMX_REQUIRE_PEER_PLUGINS is set
# (as .ci/run does) or CI is true; then it fails.
execute_process(COMMAND id -u OUTPUT_VARIABLE uid OUTPUT_STRIP_TRAILING_WHITESPACE)
if(NOT uid STREQUAL "0")
  if((DEFINED ENV{DMX_REQUIRE_PEER_PLUGINS} AND NOT "$ENV{DMX_REQUIRE_PEER_PLUGINS}" STREQUAL ""
      AND NOT "$ENV{DMX_REQUIRE_PEER_PLUGINS}" STREQUAL "0") OR "$ENV{CI}" STREQUAL "true")
    message(FATAL_ERROR "the foreign block test needs root, to give the block to another user")
  endif()
  message("FOREIGN BLOCK NEEDS ROOT")
  return()
endif()

set(block /dev/shm/dmx512map_ruk)
set(aside /dev/shm/dmx512map_ruk.plughost_foreign_check)
if(EXISTS "${block}")
  file(RENAME "${block}" "${aside}")
endif()

function(finish)
  file(REMOVE "${block}")
  if(EXISTS "${aside}")
    file(RENAME "${aside}" "${block}")
  endif()
endfunction()

function(fail message)
  finish()
  message(FATAL_ERROR "${message}")
endfunction()

function(plughost)
  execute_process(COMMAND "${PLUGHOST}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  set(status "${status}" PARENT_SCOPE)
  set(out "${out}" PARENT_SCOPE)
  set(err "${err}" PARENT_SCOPE)
endfunction()

set(owned "dmx512map_ruk \\(universe 1\\) belongs to user nobody, and the plug-in publishes nothing into another user's block: run plughost as nobody, or remove the block as nobody or root \\(rm /dev/shm/dmx512map_ruk\\)")

plughost(set "${PLUGIN}" 1=1 --display)
if(NOT status EQUAL 0)
  fail("making the block failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND chown nobody "${block}" RESULT_VARIABLE status ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  fail("chown nobody ${block} failed: ${err}")
endif()

plughost(set "${PLUGIN}" 2=1 --display)
if(NOT status EQUAL 1 OR NOT out STREQUAL "" OR NOT err MATCHES "^plughost: nothing published: ${owned}\n$")
  fail("set --display on another user's block: exit ${status}\n--- stdout:\n${out}--- stderr:\n${err}")
endif()
plughost(params "${PLUGIN}" --range 1-2)
if(NOT status EQUAL 0 OR NOT out MATCHES "\"    255\"\n.*\nnothing published: ${owned}\n$")
  fail("params on another user's block: exit ${status}\n--- stdout:\n${out}--- stderr:\n${err}")
endif()

execute_process(COMMAND "${DMXFRAME}" --json --channels 1-2 OUTPUT_VARIABLE frame)
string(JSON first GET "${frame}" channels 0 dmx)
string(JSON second GET "${frame}" channels 1 dmx)
if(NOT first EQUAL 255 OR NOT second EQUAL 0)
  fail("another user's block changed: channels 1-2 show ${first} ${second}, wanted 255 0")
endif()
finish()
message(STATUS "another user's block: refused, said and left alone")
