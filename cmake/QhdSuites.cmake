# Run by ctest before the tests (cmake -P mode, through the directory's TEST_INCLUDE_FILES): lists
# a GoogleTest executable's tests and writes one ctest test per test suite to OUT. A suite runs in
# one process, so what its tests build alike (the description, the packs, the fonts, the loaded
# libraries) is built once, not once a test.
#   EXE, WORKDIR, NAME (prefix of the ctest names), LABELS, SERIAL, OUT
string(REPLACE "," ";" LABELS "${LABELS}")
execute_process(COMMAND "${EXE}" --gtest_list_tests
  WORKING_DIRECTORY "${WORKDIR}"
  TIMEOUT 120
  OUTPUT_VARIABLE listing
  ERROR_VARIABLE listing_errors
  RESULT_VARIABLE listed)
if(NOT listed EQUAL 0)
  message(FATAL_ERROR "Listing the tests of ${EXE} failed (${listed}):\n${listing}\n${listing_errors}")
endif()

string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  # "Suite." or "Prefix/Suite.  # TypeParam = ..." starts a suite; its tests follow indented.
  if(line MATCHES "^([A-Za-z_][A-Za-z0-9_/]*)\\.( |$)")
    set(suite "${CMAKE_MATCH_1}")
    list(APPEND suites "${suite}")
    set(count_${suite} 0)
  elseif(line MATCHES "^  [A-Za-z_]" AND DEFINED suite)
    math(EXPR count_${suite} "${count_${suite}} + 1")
  endif()
endforeach()

set(script "")
foreach(suite IN LISTS suites)
  if(count_${suite} EQUAL 0)
    continue()
  endif()
  # A test that hung was stopped after 300 s before; a suite gets that and half a minute a test.
  math(EXPR timeout "300 + 30 * ${count_${suite}}")
  set(test "${NAME}/${suite}")
  string(APPEND script
    "add_test([==[${test}]==] [==[${EXE}]==] [==[--gtest_filter=${suite}.*]==])\n"
    "set_tests_properties([==[${test}]==] PROPERTIES WORKING_DIRECTORY [==[${WORKDIR}]==]"
    " LABELS [==[${LABELS}]==] TIMEOUT ${timeout} RUN_SERIAL ${SERIAL})\n")
endforeach()
file(WRITE "${OUT}" "${script}")
