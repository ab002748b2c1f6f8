# Ctrl+C in the middle of a cue: plughost plays the two-second fade in real time and gets SIGINT
# after about half a second. It must stop with 130, say in one line where the cue was, and leave
# the block as it was at that moment: channel 8 on its way up, neither dark nor at its end. Used
# as cmake -P with PLUGHOST, DMXFRAME, PLUGIN and CUE.
execute_process(COMMAND timeout --preserve-status -s INT 0.5 "${PLUGHOST}" play "${PLUGIN}"
                        --cue "${CUE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT status EQUAL 130)
  message(FATAL_ERROR "wanted exit code 130, got '${status}':\n${out}${err}")
endif()
if(NOT err MATCHES "^plughost: interrupted at [0-9.]+ ms of .*fade-1-8.cue \\(2000.0 ms\\), after [0-9]+ refreshes of 89: the block keeps the levels sent until then\n$")
  message(FATAL_ERROR "wanted one line saying where the cue stopped, got:\n${err}")
endif()
execute_process(COMMAND "${DMXFRAME}" --json --channels 8
                RESULT_VARIABLE status OUTPUT_VARIABLE frame ERROR_VARIABLE err)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "dmxframe failed (${status}):\n${frame}${err}")
endif()
string(JSON dmx GET "${frame}" channels 0 dmx)
if(dmx LESS 10 OR dmx GREATER 245)
  message(FATAL_ERROR "channel 8 shows ${dmx}: not a level on its way up\n${err}")
endif()
message(STATUS "${err}channel 8 left at ${dmx}")
