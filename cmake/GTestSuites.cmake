# One ctest test per GoogleTest suite of a test program, so that a failure is
# named by its suite and the suites run side by side; one test per GoogleTest
# test would start thousands of programs. After each build the program lists
# its suites (as gtest_discover_tests lists single tests) into a file that
# ctest includes. A suite prints only its failures (--gtest_brief=1), and the
# test gtest_failures, which ctest runs after every suite, prints again the
# output of each suite that failed: the end of a run shows what broke.
#
#   msglib_add_gtest_suites(<target>)
#
# The same file, run as a script by those tests and by the build:
#   cmake -DACTION=list -DPROGRAM=<program> -DOUTPUT=<file> -DFAILURES=<dir> -P GTestSuites.cmake
#   cmake -DACTION=run -DPROGRAM=<program> -DSUITE=<suite> -DFAILURES=<dir> -P GTestSuites.cmake
#   cmake -DACTION=report -DFAILURES=<dir> -P GTestSuites.cmake

if(NOT CMAKE_SCRIPT_MODE_FILE)
    set(msglib_gtest_suites_script ${CMAKE_CURRENT_LIST_FILE})

    function(msglib_add_gtest_suites target)
        set(failures ${CMAKE_CURRENT_BINARY_DIR}/gtest_failures)
        if(NOT TEST gtest_failures)
            # The failures of an earlier run are forgotten first.
            add_test(NAME gtest_failures_reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${failures})
            add_test(NAME gtest_failures
                     COMMAND ${CMAKE_COMMAND} -DACTION=report -DFAILURES=${failures} -P ${msglib_gtest_suites_script})
            set_tests_properties(gtest_failures_reset PROPERTIES FIXTURES_SETUP gtest_failures)
            set_tests_properties(gtest_failures PROPERTIES FIXTURES_CLEANUP gtest_failures)
        endif()
        set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
        add_custom_command(TARGET ${target} POST_BUILD
            COMMAND ${CMAKE_COMMAND} -DACTION=list -DPROGRAM=$<TARGET_FILE:${target}> -DOUTPUT=${listed}
                    -DFAILURES=${failures} -P ${msglib_gtest_suites_script}
            VERBATIM)
        set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
        file(WRITE ${include}
             "if(EXISTS \"${listed}\")\n"
             "    include(\"${listed}\")\n"
             "else()\n"
             "    add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    endfunction()
    return()
endif()

if(ACTION STREQUAL "list")
    execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} --gtest_list_tests ended with ${result}:\n${listing}")
    endif()
    # A suite is an unindented "Suite." or "Instance/Suite." line; its tests
    # are indented below it.
    string(REGEX MATCHALL "\n[^ \n]+\\." suites "\n${listing}")
    get_filename_component(here ${CMAKE_SCRIPT_MODE_FILE} ABSOLUTE)
    get_filename_component(directory ${PROGRAM} DIRECTORY)
    set(tests "")
    foreach(suite IN LISTS suites)
        string(REGEX REPLACE "^\n(.*)\\.$" "\\1" suite "${suite}")
        string(APPEND tests
               "add_test([==[${suite}]==] \"${CMAKE_COMMAND}\" -DACTION=run \"-DPROGRAM=${PROGRAM}\""
               " [==[-DSUITE=${suite}]==] \"-DFAILURES=${FAILURES}\" -P \"${here}\")\n"
               "set_tests_properties([==[${suite}]==] PROPERTIES FIXTURES_REQUIRED gtest_failures"
               " WORKING_DIRECTORY \"${directory}\")\n")
    endforeach()
    file(WRITE ${OUTPUT} "${tests}")
elseif(ACTION STREQUAL "run")
    set(command ${PROGRAM} --gtest_filter=${SUITE}.*)
    execute_process(COMMAND ${command} --gtest_brief=1
                    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
    if(NOT result EQUAL 0 AND NOT output MATCHES "\n\\[  FAILED  \\] ")
        # It ended inside a test (a crash, a sanitizer's report), which brief
        # output does not name: run it again in full, and keep what follows
        # the start of the last test.
        execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE output)
        string(FIND "${output}" "[ RUN      ]" last REVERSE)
        if(last GREATER -1)
            string(SUBSTRING "${output}" ${last} -1 output)
        endif()
    endif()
    string(STRIP "${output}" output)
    message(NOTICE "${output}")
    if(NOT result EQUAL 0)
        get_filename_component(program ${PROGRAM} NAME_WE)
        string(REPLACE "/" "_" file "${program}.${SUITE}")
        file(WRITE ${FAILURES}/${file}.txt "${SUITE} (${program}) ended with ${result}:\n${output}")
        message(FATAL_ERROR "${SUITE} ended with ${result}")
    endif()
elseif(ACTION STREQUAL "report")
    file(GLOB files ${FAILURES}/*.txt)
    set(failed "")
    foreach(file IN LISTS files)
        file(READ ${file} output)
        message(NOTICE "${output}\n")
        # The failed tests, the test it ended in, or else the suite (a
        # sanitizer's report of leaks after the last test, say).
        string(REGEX MATCHALL "\n\\[  FAILED  \\] [^ ,\n]+" tests "${output}")
        string(REGEX REPLACE "\n\\[  FAILED  \\] " "" tests "${tests}")
        if(NOT tests AND output MATCHES "\n\\[ RUN      \\] ([^\n]+)" AND NOT output MATCHES "\n\\[       OK \\] ")
            set(tests "${CMAKE_MATCH_1} (did not finish)")
        elseif(NOT tests)
            string(REGEX MATCH "^[^ ]+" tests "${output}")
        endif()
        list(APPEND failed ${tests})
    endforeach()
    if(failed)
        list(JOIN failed ", " failed)
        message(FATAL_ERROR "failed: ${failed}")
    endif()
else()
    message(FATAL_ERROR "unknown ACTION '${ACTION}'")
endif()
