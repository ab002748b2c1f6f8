# What plughost does to universe 1's block from one run to the next, as a user meets it, each
# run a process of its own and dmxframe reading the block in between: a run on a machine without
# the block says it made a new one, a look at one parameter leaves a lit show lit, and two sets in
# a row keep each other's channels. The block is set aside first and put back at the end. Used as
# cmake -P with PLUGHOST, DMXFRAME and PLUGIN.
set(block /dev/shm/dmx512map_ruk)
set(aside /dev/shm/dmx512map_ruk.plughost_block_check)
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

# Runs plughost; it must succeed, and the last line of its output must be the one given.
function(plughost last)
  execute_process(COMMAND "${PLUGHOST}" ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out
                  ERROR_VARIABLE err)
  string(REGEX REPLACE "\n$" "" out "${out}")
  string(REGEX REPLACE ".*\n" "" line "${out}")
  if(NOT status EQUAL 0 OR NOT line STREQUAL last)
    fail("plughost ${ARGN}: exit ${status}, wanted last line '${last}'\n${out}\n${err}")
  endif()
endfunction()

# The DMX values of channels 1-8 must be those given.
function(expect_levels)
  execute_process(COMMAND "${DMXFRAME}" --json --channels 1-8 RESULT_VARIABLE status
                  OUTPUT_VARIABLE frame ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    fail("dmxframe failed (${status}):\n${frame}${err}")
  endif()
  set(found "")
  foreach(i RANGE 7)
    string(JSON value GET "${frame}" channels ${i} dmx)
    list(APPEND found ${value})
  endforeach()
  if(NOT found STREQUAL "${ARGN}")
    fail("channels 1-8 show ${found}, wanted ${ARGN}")
  endif()
endfunction()

plughost("published channels 1-3 into dmx512map_ruk (universe 1), a new block: every other channel is at 0"
         set "${PLUGIN}" 1-3=1 --display)
expect_levels(255 255 255 0 0 0 0 0)
plughost("published dmx512map_ruk (universe 1) again as it was: no level changed"
         params "${PLUGIN}" --range 7-7)
expect_levels(255 255 255 0 0 0 0 0)
plughost("published channel 1 into dmx512map_ruk (universe 1); every other channel keeps the level the block held"
         set "${PLUGIN}" 1=0.5 --display)
plughost("published channel 4 into dmx512map_ruk (universe 1); every other channel keeps the level the block held"
         set "${PLUGIN}" 4=@64 --display)
expect_levels(127 255 255 64 0 0 0 0)
finish()
message(STATUS "a look and two sets left every other channel as it was")
