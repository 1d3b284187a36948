# Run after the test binary is linked (cmake -P): writes a CTest file that
# registers one test per GoogleTest suite, each running its whole suite in
# one process.
#   -DTEST_BINARY=path -DOUTPUT=file -DPREFIX=name-prefix
#   -DFILTER=gtest-filter (suites it selects are run whole)
#   -DENVIRONMENT=A=1|B=2 (the tests' environment, '|' between variables)
#   -DFIRST=SuiteA|SuiteB (suites CTest starts before the others)
execute_process(COMMAND "${TEST_BINARY}" --gtest_list_tests "--gtest_filter=${FILTER}"
                OUTPUT_VARIABLE listing RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${TEST_BINARY} --gtest_list_tests failed (${status})")
endif()
string(REPLACE "|" ";" environment "${ENVIRONMENT}")
# Suite lines start at the margin ("Suite." or "Prefix/Suite."); the test
# names under them are indented.
string(REGEX MATCHALL "\n[A-Za-z0-9_/]+\\." suites "${listing}")
set(content "")
foreach(suite IN LISTS suites)
  string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${suite}")
  set(name "${PREFIX}${suite}")
  string(APPEND content "add_test([=[${name}]=] [=[${TEST_BINARY}]=] [=[--gtest_filter=${suite}.*]=])\n"
         "set_tests_properties([=[${name}]=] PROPERTIES ENVIRONMENT [=[${environment}]=])\n")
  if(FIRST AND suite MATCHES "^(${FIRST})$")
    string(APPEND content "set_tests_properties([=[${name}]=] PROPERTIES COST 1000)\n")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "${content}")
