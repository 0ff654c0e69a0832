# The test runner's check: the suites of runner_check.cpp, run by ctest
# through cmake/GTestSuites.cmake in a build folder of their own, must end as
# planted: the passing suite passes, the failing, crashing and parameterized
# ones fail, and the run's closing line names exactly the failed tests, the
# crashed one by the test that was running. A suite that runs fewer tests
# than it has fails as well. Each unittest class of planted_classes.py is a
# test found by reading the file, and the class that the reading cannot see
# fails the test that imports the module to look for such classes.
#   cmake -DPROGRAM=<runner_check> -DWORK=<folder> -DGENERATOR=<generator> -DMAKE_PROGRAM=<program>
#         -DCTEST=<ctest> -P check.cmake
cmake_minimum_required(VERSION 3.25)

set(problems "")

file(REMOVE_RECURSE ${WORK})
execute_process(COMMAND ${CMAKE_COMMAND} -S ${CMAKE_CURRENT_LIST_DIR} -B ${WORK} -G ${GENERATOR}
                        -DCMAKE_MAKE_PROGRAM=${MAKE_PROGRAM} -DPROGRAM=${PROGRAM}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "configuring the runner's check failed:\n${output}")
endif()
execute_process(COMMAND ${CTEST} --output-on-failure WORKING_DIRECTORY ${WORK}
                OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)

# How each test ended, as ctest saw it ("5/6 Test #4: Failing ...***Failed").
string(REGEX MATCHALL "Test +#[0-9]+: [^ ]+ [.]* *[*]*[A-Za-z]+" ended "${output}")
list(TRANSFORM ended REPLACE "^Test +#[0-9]+: ([^ ]+) [.]* *[*]*([A-Za-z]+)$" "\\1 \\2")
list(SORT ended)
list(JOIN ended ", " ended)
if(result EQUAL 0)
    string(APPEND problems "\n- the run passed")
endif()
set(planted "Crashing Failed, Failing Failed, Passing Passed, Values/Param Failed, gtest_failures Failed, "
            "gtest_failures_reset Passed, planted.Failing Failed, planted.Passing Passed, "
            "planted.every_class Failed")
string(JOIN "" planted ${planted})
if(NOT ended STREQUAL planted)
    string(APPEND problems "\n- the tests ended as: ${ended}\n  where they must end as: ${planted}")
endif()

# The closing line. The crash's result depends on the build: "Segmentation
# fault", or 1 under AddressSanitizer.
set(closing "")
if(output MATCHES "\n *failed: ([^\n]*)")
    set(closing "${CMAKE_MATCH_1}")
endif()
set(names "^planted\\.Failing \\(test_fails\\), planted\\.every_class, Crashing\\.Crashes \\(ended with [^)]+\\), "
          "Failing\\.Fails, Values/Param\\.Holds/1$")
string(JOIN "" names ${names})
if(NOT closing MATCHES "${names}")
    string(APPEND problems "\n- the closing line names: ${closing}\n  where it must match: ${names}")
endif()

# A suite that runs fewer tests than the listing gave it, none say.
file(MAKE_DIRECTORY ${WORK}/fewer)
execute_process(COMMAND ${CMAKE_COMMAND} -DACTION=run -DPROGRAM=${PROGRAM} -DSUITE=NoSuchSuite -DTESTS=1
                        -DFAILURES=${WORK}/fewer -P ${CMAKE_CURRENT_LIST_DIR}/../../cmake/GTestSuites.cmake
                OUTPUT_VARIABLE fewer ERROR_VARIABLE fewer RESULT_VARIABLE result)
if(result EQUAL 0 OR NOT fewer MATCHES "NoSuchSuite ran 0 of its 1 tests")
    string(APPEND problems "\n- a suite that ran none of its tests did not fail as such:\n${fewer}")
endif()

if(problems)
    message(NOTICE "The run:\n${output}\n\nThe test runner (cmake/GTestSuites.cmake) misreports the planted "
                   "suites of tests/runner_check/runner_check.cpp:${problems}\n")
    message(FATAL_ERROR "the test runner misreports")
endif()
message(NOTICE "the runner reports the planted failures: ${closing}")
