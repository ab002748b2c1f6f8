# How a GoogleTest binary's cases become CTest tests.
#
#   dmx_gtest_tests(TARGET [SHARDS N] [ALONE FILTER...] [TEST_PREFIX PREFIX]
#                   [DISCOVERY_TIMEOUT SECONDS] [PROPERTIES NAME VALUE...])
#
# Natively every case is a test of its own, in a process of its own: a process starts in a few
# milliseconds, and a case that leaves the process changed for good cannot touch the next one.
# The sanitizer builds keep that too: there a process is slower to start, but with all cases in
# one process some of them depend on which ran before (seen with shuffled runs under ASan), and
# under TSan the cases that start dmxframe as a child could no longer start it.
#
# Under Wine a process takes a few tenths of a second to start, far more than most cases take to
# run, so there the binary runs in N processes (GoogleTest's sharding; default 2), the tests
# TARGET.shard_I_of_N. Each shard writes every case it ran and its result to
# test-results/TARGET.shard_I_of_N.xml in the build folder, and a failing shard's output, which
# CTest shows, names the failing cases (after a crash or a timeout: the case that was running,
# the last "[ RUN ]" line). CTest's timeout and wine-run's retry of a hung process apply to the
# shard as a whole. The cases matched by the ALONE filters (GoogleTest filter patterns) need a
# process of their own, e.g. because they need the shared block not to exist yet or because they
# leave the process changed for good: they are left out of the shards and stay a test each.
#
# PROPERTIES apply to every test made, shard or case.
function(dmx_gtest_tests target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "SHARDS;TEST_PREFIX;DISCOVERY_TIMEOUT"
                        "ALONE;PROPERTIES")
  set(discovery DISCOVERY_MODE PRE_TEST NO_PRETTY_VALUES)
  if(arg_TEST_PREFIX)
    list(APPEND discovery TEST_PREFIX "${arg_TEST_PREFIX}")
  endif()
  if(arg_DISCOVERY_TIMEOUT)
    list(APPEND discovery DISCOVERY_TIMEOUT ${arg_DISCOVERY_TIMEOUT})
  endif()
  if(arg_PROPERTIES)
    list(APPEND discovery PROPERTIES ${arg_PROPERTIES})
  endif()

  if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
    gtest_discover_tests(${target} ${discovery})
    return()
  endif()

  if(arg_ALONE)
    list(JOIN arg_ALONE ":" alone)
    gtest_discover_tests(${target} ${discovery} TEST_FILTER "${alone}")
    set(filter "--gtest_filter=-${alone}")
  endif()
  if(NOT arg_SHARDS)
    set(arg_SHARDS 2)
  endif()
  # Relative to the working folder: GoogleTest on Windows takes a path without a drive letter
  # for one relative to it.
  file(RELATIVE_PATH results "${CMAKE_CURRENT_BINARY_DIR}" "${PROJECT_BINARY_DIR}/test-results")
  foreach(index RANGE 1 ${arg_SHARDS})
    set(name "${arg_TEST_PREFIX}${target}.shard_${index}_of_${arg_SHARDS}")
    math(EXPR shard_index "${index} - 1")
    add_test(NAME "${name}" COMMAND ${target} ${filter} "--gtest_output=xml:${results}/${name}.xml"
             WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
    set_tests_properties("${name}" PROPERTIES
                         ENVIRONMENT "GTEST_TOTAL_SHARDS=${arg_SHARDS};GTEST_SHARD_INDEX=${shard_index}"
                         ${arg_PROPERTIES})
  endforeach()
endfunction()
