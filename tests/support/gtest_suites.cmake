# Writes the ctest entries of one test program: one entry per test suite, which runs the suite's
# tests in one process (`<program> --gtest_filter=<Suite>.*`), instead of one process per test.
# Starting and ending a process under the sanitizers costs about 0.4 s of CPU (loading and
# relocating the sanitized libraries, the leak check at exit), more than most tests themselves.
#
# Run after the program is linked (and by ctest when this script or the settings are newer than
# the entries): cmake -DREDEVADI_SUITES_CONFIG=<settings> -P gtest_suites.cmake
# The settings file (written by tests/CMakeLists.txt) sets:
#   PROGRAM, EMULATOR  the test program and the launcher it runs through (may be empty)
#   TARGET, OUT        the entries' name prefix (the program's name) and the file to write
#   WORKDIR, LABEL, SERIAL, TIMEOUT_PER_TEST
#   PER_TEST           suites whose tests each need a process of their own (one entry per test)
#   SHARDS             <suite>=<count> pairs: long suites split into that many entries
#   COSTS              <suite>=<seconds> pairs: a suite's expected time, so that ctest starts the
#                      long ones first on a build tree where it has no times of its own yet
#
# Entry names: <program>:<Suite>, <program>:<Suite>#<i>/<n> for a shard, and
# <program>:<Suite>.<Test> for a suite run one process per test. gtest prints the name of every
# test it runs and of each that failed, so a failing entry's output names the failing test.
cmake_policy(VERSION 3.20)
if(REDEVADI_SUITES_CONFIG)
  include(${REDEVADI_SUITES_CONFIG})
endif()

if(NOT EXISTS "${PROGRAM}")
  return()
endif()
execute_process(COMMAND ${EMULATOR} ${PROGRAM} --gtest_list_tests
                WORKING_DIRECTORY ${WORKDIR}
                TIMEOUT 120
                RESULT_VARIABLE list_result
                OUTPUT_VARIABLE listing
                ERROR_VARIABLE list_error)
if(NOT list_result EQUAL 0)
  file(REMOVE ${OUT})
  message(FATAL_ERROR "Listing the tests of ${PROGRAM} failed (${list_result}):\n${listing}\n${list_error}")
endif()

# A line "Suite." (a comment may follow) opens a suite; "  Test" lines are its tests. Comments go
# first: a parameter's printed value may hold any character.
string(REGEX REPLACE "[ \t]*#[^\n]*" "" listing "${listing}")
string(REPLACE ";" "" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
set(suite "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ ].*)\\.$")
    set(suite ${CMAKE_MATCH_1})
    string(MAKE_C_IDENTIFIER "${suite}" var)
    list(APPEND suites ${suite})
    set(tests_${var} "")
  elseif(suite AND line MATCHES "^  ([^ ]+)$")
    list(APPEND tests_${var} ${CMAKE_MATCH_1})
  endif()
endforeach()

function(lookup pairs key result)
  set(value "")
  foreach(pair IN LISTS pairs)
    if(pair MATCHES "^(.*)=([0-9]+)$" AND CMAKE_MATCH_1 STREQUAL key)
      set(value ${CMAKE_MATCH_2})
    endif()
  endforeach()
  set(${result} "${value}" PARENT_SCOPE)
endfunction()

set(launcher "")
foreach(part IN LISTS EMULATOR)
  string(APPEND launcher " [==[${part}]==]")
endforeach()
set(content "# Written by gtest_suites.cmake from `${PROGRAM} --gtest_list_tests`.\n")
macro(entry name filter count)
  string(APPEND content "add_test([==[${name}]==]${launcher} [==[${PROGRAM}]==] [==[--gtest_filter=${filter}]==])\n")
  math(EXPR timeout "${TIMEOUT_PER_TEST} * ${count}")
  string(APPEND content "set_tests_properties([==[${name}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==] "
                        "TIMEOUT ${timeout} LABELS ${LABEL} RUN_SERIAL ${SERIAL} COST ${cost}${extra})\n")
endmacro()

foreach(suite IN LISTS suites)
  string(MAKE_C_IDENTIFIER "${suite}" var)
  set(tests ${tests_${var}})
  set(enabled "")
  foreach(test IN LISTS tests)
    if(NOT suite MATCHES "^(.*/)?DISABLED_" AND NOT test MATCHES "^DISABLED_")
      list(APPEND enabled ${test})
    endif()
  endforeach()
  list(LENGTH enabled count)
  lookup("${COSTS}" "${suite}" cost)
  if(cost STREQUAL "")
    set(cost ${count})
  endif()
  if(suite IN_LIST PER_TEST OR count EQUAL 0)
    # One process per test; a disabled test keeps an entry that ctest reports as disabled.
    foreach(test IN LISTS tests)
      set(extra "")
      if(NOT test IN_LIST enabled)
        set(extra " DISABLED TRUE")
      endif()
      entry("${TARGET}:${suite}.${test}" "${suite}.${test}" 1)
    endforeach()
    continue()
  endif()
  lookup("${SHARDS}" "${suite}" shards)
  if(shards STREQUAL "" OR shards LESS 2)
    set(extra "")
    entry("${TARGET}:${suite}" "${suite}.*" ${count})
    continue()
  endif()
  if(shards GREATER count)
    set(shards ${count})
  endif()
  math(EXPR per_shard "(${count} + ${shards} - 1) / ${shards}")
  math(EXPR cost "(${cost} + ${shards} - 1) / ${shards}")
  math(EXPR last "${shards} - 1")
  foreach(index RANGE ${last})
    math(EXPR number "${index} + 1")
    set(extra " ENVIRONMENT [==[GTEST_TOTAL_SHARDS=${shards};GTEST_SHARD_INDEX=${index}]==]")
    entry("${TARGET}:${suite}#${number}/${shards}" "${suite}.*" ${per_shard})
  endforeach()
endforeach()
file(WRITE ${OUT}.new "${content}")
file(RENAME ${OUT}.new ${OUT})
