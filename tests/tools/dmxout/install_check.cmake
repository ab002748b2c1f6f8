# Installs the tools into a temporary prefix and checks dmxout there: it runs (--help), and on
# Linux its systemd user unit is installed beside it and names the installed program. Used as
# cmake -P with BUILD_DIR, STAGE (a scratch folder, emptied first), PROGRAM_NAME (dmxout or
# dmxout.exe) and, in cross builds, EMULATOR (the command that runs the target's programs,
# separated by '|').
string(REPLACE "|" ";" emulator "${EMULATOR}")
file(REMOVE_RECURSE "${STAGE}")
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD_DIR}" --component tools
                        --prefix "${STAGE}"
                RESULT_VARIABLE status OUTPUT_VARIABLE log ERROR_VARIABLE log)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "installing the tools failed:\n${log}")
endif()

file(GLOB_RECURSE programs "${STAGE}/${PROGRAM_NAME}")
list(LENGTH programs count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "wanted one installed ${PROGRAM_NAME} under ${STAGE}, found: ${programs}")
endif()
execute_process(COMMAND ${emulator} ${programs} --help RESULT_VARIABLE status OUTPUT_VARIABLE out
                ERROR_VARIABLE err)
if(NOT status EQUAL 0 OR NOT out MATCHES "--artnet")
  message(FATAL_ERROR "the installed ${programs} --help: exit ${status}\n${out}${err}")
endif()

if(NOT PROGRAM_NAME MATCHES "\\.exe$")
  set(unit "${STAGE}/share/systemd/user/dmxout.service")
  if(NOT EXISTS "${unit}")
    message(FATAL_ERROR "no systemd user unit at ${unit}")
  endif()
  file(STRINGS "${unit}" exec REGEX "^ExecStart=")
  if(NOT exec STREQUAL "ExecStart=${programs} $DMXOUT_OPTIONS")
    message(FATAL_ERROR "the unit starts '${exec}', not the installed ${programs}")
  endif()
  file(STRINGS "${unit}" environment REGEX "^EnvironmentFile=")
  if(NOT environment STREQUAL "EnvironmentFile=-%h/.config/dmxout/options")
    message(FATAL_ERROR "the unit reads its options from '${environment}'")
  endif()
  # systemd's own check of the unit's syntax (as a system unit: a user manager is not at hand
  # in a test).
  find_program(SYSTEMD_ANALYZE systemd-analyze)
  if(SYSTEMD_ANALYZE)
    execute_process(COMMAND "${SYSTEMD_ANALYZE}" verify "${unit}" RESULT_VARIABLE status
                    OUTPUT_VARIABLE out ERROR_VARIABLE err)
    if(NOT status EQUAL 0 OR NOT err STREQUAL "")
      message(FATAL_ERROR "systemd-analyze verify ${unit}: exit ${status}\n${out}${err}")
    endif()
  else()
    message("NOTE: no systemd-analyze here: the unit's syntax was not checked by systemd")
  endif()
endif()
message(STATUS "installed ${programs} runs")
file(REMOVE_RECURSE "${STAGE}")
