# The demo's path end to end: plughost plays the bundled fade cue into the shared block, and
# dmxframe, in a process of its own, then finds channels 1-8 at their eight levels. Used as
# cmake -P with PLUGHOST, DMXFRAME, PLUGIN and CUE.
execute_process(COMMAND "${PLUGHOST}" play "${PLUGIN}" --cue "${CUE}" --fast
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "plughost play failed (${status}):\n${out}${err}")
endif()
execute_process(COMMAND "${DMXFRAME}" --json --channels 1-8
                RESULT_VARIABLE status OUTPUT_VARIABLE frame ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dmxframe failed (${status}):\n${frame}${err}")
endif()
set(wanted 31 63 95 127 159 191 223 255)
foreach(i RANGE 7)
  list(GET wanted ${i} value)
  string(JSON found GET "${frame}" channels ${i} dmx)
  if(NOT found STREQUAL value)
    message(FATAL_ERROR "channel ${i}+1 shows ${found}, wanted ${value}:\n${frame}")
  endif()
endforeach()
message(STATUS "channels 1-8 at ${wanted}")
