# How the tests run and how a run reports what failed.
#
# One ctest test per GoogleTest suite of a test program, so that a failure is
# named by its suite and the suites run side by side; one test per GoogleTest
# test would start thousands of programs. After each build the program lists
# its suites (as gtest_discover_tests lists single tests) into a file that
# ctest includes. A suite prints only its failures (--gtest_brief=1) and fails
# unless it ran every test the listing gave it. Every other test runs its
# command through this file as well. Each test that fails leaves a record, and
# the test gtest_failures, which ctest runs after every other (a fixture
# cleanup), prints again the output of each failed test and ends with a line
# that names them all (failed: CMsg.GetValueByKind, example). Configuring
# stops on a test added otherwise, whose failure that line would miss.
# tests/runner_check/ checks this file itself.
#
#   msglib_add_gtest_suites(<target> [LABELS <label>])
#   msglib_add_gtest_suites(<name> PROGRAM <file>)    a program built elsewhere, listed now
#   (LABELS: the ctest label of every suite, for ctest -L: threads for the
#   tests that the tsan preset runs)
#   msglib_add_test(NAME <name> COMMAND <command>... [WORKING_DIRECTORY <dir>])
#   msglib_add_unittest_classes(<prefix> <file> [ENVIRONMENT <var=value>...])
#
# msglib_add_unittest_classes makes a test <prefix>.<Class> of each test class
# of a Python unittest file, found by reading the file when configuring, which
# runs again whenever the file changes (unittest_classes.py): a new class runs
# without a list to add it to. The test <prefix>.every_class imports the
# module and fails on a class with tests that the reading missed.
#
# The same file, run as a script by those tests and by the build:
#   cmake -DACTION=list -DPROGRAM=<program> -DOUTPUT=<file> -DFAILURES=<dir> [-DLABELS=<label>] -P GTestSuites.cmake
#   cmake -DACTION=run -DPROGRAM=<program> -DSUITE=<suite> -DTESTS=<count> -DFAILURES=<dir> -P GTestSuites.cmake
#   cmake -DACTION=command -DNAME=<test> -DFAILURES=<dir> -P GTestSuites.cmake -- <command>...
#   cmake -DACTION=report -DFAILURES=<dir> -P GTestSuites.cmake

if(NOT CMAKE_SCRIPT_MODE_FILE)
    # The folder where failed tests leave their records, with the tests that
    # empty it and report it, made once per build tree; empty when
    # cross-compiling, where ctest runs each test's program itself, under the
    # emulator.
    function(_msglib_test_failures out)
        get_property(failures GLOBAL PROPERTY msglib_test_failures)
        if(NOT failures AND NOT CMAKE_CROSSCOMPILING)
            set(failures ${PROJECT_BINARY_DIR}/gtest_failures)
            set_property(GLOBAL PROPERTY msglib_test_failures ${failures})
            add_test(NAME gtest_failures_reset COMMAND ${CMAKE_COMMAND} -E rm -rf ${failures})
            add_test(NAME gtest_failures
                     COMMAND ${CMAKE_COMMAND} -DACTION=report -DFAILURES=${failures} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
            set_tests_properties(gtest_failures_reset PROPERTIES FIXTURES_SETUP gtest_failures)
            set_tests_properties(gtest_failures PROPERTIES FIXTURES_CLEANUP gtest_failures)
            set_property(GLOBAL APPEND PROPERTY msglib_reported_tests gtest_failures_reset gtest_failures)
            cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _msglib_check_reported_tests)
        endif()
        set(${out} "${failures}" PARENT_SCOPE)
    endfunction()

    # Every test of the build tree reports its failure.
    function(_msglib_check_reported_tests)
        get_property(reported GLOBAL PROPERTY msglib_reported_tests)
        set(directories ${CMAKE_SOURCE_DIR})
        set(unreported "")
        while(directories)
            list(POP_FRONT directories directory)
            get_property(tests DIRECTORY ${directory} PROPERTY TESTS)
            foreach(test IN LISTS tests)
                if(NOT test IN_LIST reported)
                    list(APPEND unreported ${test})
                endif()
            endforeach()
            get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
            list(APPEND directories ${subdirectories})
        endwhile()
        if(unreported)
            message(FATAL_ERROR "add these tests with msglib_add_test (cmake/GTestSuites.cmake), so that the end of "
                                "a test run names them when they fail: ${unreported}")
        endif()
    endfunction()

    function(msglib_add_gtest_suites target)
        cmake_parse_arguments(PARSE_ARGV 1 arg "" "PROGRAM;LABELS" "")
        _msglib_test_failures(failures)
        set(listed ${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake)
        set(program $<TARGET_FILE:${target}>)
        if(arg_PROGRAM)
            set(program ${arg_PROGRAM})
        endif()
        set(list_command ${CMAKE_COMMAND} -DACTION=list -DPROGRAM=${program} -DOUTPUT=${listed}
                         -DFAILURES=${failures} -DLABELS=${arg_LABELS} -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE})
        set(labels "")
        if(arg_LABELS)
            set(labels " LABELS ${arg_LABELS}")
        endif()
        if(arg_PROGRAM)
            execute_process(COMMAND ${list_command} RESULT_VARIABLE result)
            if(NOT result EQUAL 0)
                message(FATAL_ERROR "listing the suites of ${program} failed")
            endif()
        else()
            add_custom_command(TARGET ${target} POST_BUILD COMMAND ${list_command} VERBATIM)
        endif()
        # Until the program is built, a test that fails for it.
        set(include ${CMAKE_CURRENT_BINARY_DIR}/${target}_include.cmake)
        file(WRITE ${include}
             "if(EXISTS \"${listed}\")\n"
             "    include(\"${listed}\")\n"
             "else()\n"
             "    add_test(${target}_NOT_BUILT \"${CMAKE_COMMAND}\" -DACTION=command -DNAME=${target}_NOT_BUILT"
             " \"-DFAILURES=${failures}\" -P \"${CMAKE_CURRENT_FUNCTION_LIST_FILE}\" -- ${target}_NOT_BUILT)\n"
             "    set_tests_properties(${target}_NOT_BUILT PROPERTIES FIXTURES_REQUIRED gtest_failures${labels})\n"
             "endif()\n")
        set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES ${include})
    endfunction()

    function(msglib_add_test)
        cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;WORKING_DIRECTORY" "COMMAND")
        set(where "")
        if(arg_WORKING_DIRECTORY)
            set(where WORKING_DIRECTORY ${arg_WORKING_DIRECTORY})
        endif()
        _msglib_test_failures(failures)
        if(NOT failures)
            add_test(NAME ${arg_NAME} COMMAND ${arg_COMMAND} ${where})
            return()
        endif()
        # The command's program may be a target, which ctest would find for
        # it: here it is an argument, so it is named by its file. (The list
        # is edited as a string: the list commands would split an argument
        # that holds a ";".)
        set(command "${arg_COMMAND}")
        list(GET command 0 program)
        if(TARGET ${program})
            string(LENGTH "${program}" length)
            string(SUBSTRING "${command}" ${length} -1 command)
            set(command "$<TARGET_FILE:${program}>${command}")
        endif()
        add_test(NAME ${arg_NAME}
                 COMMAND ${CMAKE_COMMAND} -DACTION=command -DNAME=${arg_NAME} -DFAILURES=${failures}
                         -P ${CMAKE_CURRENT_FUNCTION_LIST_FILE} -- ${command}
                 ${where})
        set_tests_properties(${arg_NAME} PROPERTIES FIXTURES_REQUIRED gtest_failures)
        set_property(GLOBAL APPEND PROPERTY msglib_reported_tests ${arg_NAME})
    endfunction()

    function(msglib_add_unittest_classes prefix file)
        cmake_parse_arguments(PARSE_ARGV 2 arg "" "" "ENVIRONMENT")
        if(NOT TARGET Python3::Interpreter)
            find_package(Python3 REQUIRED COMPONENTS Interpreter)
        endif()
        get_filename_component(directory ${file} DIRECTORY)
        get_filename_component(module ${file} NAME_WE)
        set(script ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/unittest_classes.py)
        execute_process(COMMAND ${Python3_EXECUTABLE} ${script} list ${file} OUTPUT_VARIABLE classes
                        RESULT_VARIABLE result OUTPUT_STRIP_TRAILING_WHITESPACE)
        if(NOT result EQUAL 0)
            message(FATAL_ERROR "reading the test classes of ${file} failed")
        endif()
        set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS ${file} ${script})
        foreach(class IN LISTS classes)
            msglib_add_test(NAME ${prefix}.${class} COMMAND Python3::Interpreter -m unittest ${module}.${class}
                            WORKING_DIRECTORY ${directory})
            set_tests_properties(${prefix}.${class} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
        endforeach()
        msglib_add_test(NAME ${prefix}.every_class COMMAND Python3::Interpreter ${script} check ${module} ${classes}
                        WORKING_DIRECTORY ${directory})
        set_tests_properties(${prefix}.every_class PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
    endfunction()
    return()
endif()
cmake_minimum_required(VERSION 3.25)

# A test's record in FAILURES: <key>.running while it runs, so that a test
# that ctest stops (a timeout) is named too; <key>.txt when it failed, its
# first line the names that the closing line gives, then its output.
function(record_start key name)
    file(WRITE ${FAILURES}/${key}.running "${name}")
endfunction()

function(record_end key names text)
    if(names)
        file(WRITE ${FAILURES}/${key}.txt "${names}\n${text}")
    endif()
    file(REMOVE ${FAILURES}/${key}.running)
endfunction()

if(ACTION STREQUAL "list")
    execute_process(COMMAND ${PROGRAM} --gtest_list_tests OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    if(NOT result EQUAL 0)
        message(FATAL_ERROR "${PROGRAM} --gtest_list_tests ended with ${result}:\n${listing}")
    endif()
    get_filename_component(here ${CMAKE_SCRIPT_MODE_FILE} ABSOLUTE)
    get_filename_component(directory ${PROGRAM} DIRECTORY)
    set(tests "")
    set(labels "")
    if(LABELS)
        set(labels " LABELS [==[${LABELS}]==]")
    endif()
    # A suite is an unindented "Suite." or "Instance/Suite." line, its tests
    # the indented lines below it; a parameter's description may follow a
    # name after "#". Disabled tests do not run.
    macro(add_suite)
        if(suite AND count GREATER 0)
            string(APPEND tests
                   "add_test([==[${suite}]==] \"${CMAKE_COMMAND}\" -DACTION=run \"-DPROGRAM=${PROGRAM}\""
                   " [==[-DSUITE=${suite}]==] -DTESTS=${count} \"-DFAILURES=${FAILURES}\" -P \"${here}\")\n"
                   "set_tests_properties([==[${suite}]==] PROPERTIES FIXTURES_REQUIRED gtest_failures"
                   " WORKING_DIRECTORY \"${directory}\"${labels})\n")
        endif()
    endmacro()
    # Lines become list items: no ";" may split one, no bracket join two.
    string(REGEX REPLACE "[][;]" "_" listing "${listing}")
    string(REPLACE "\n" ";" lines "${listing}")
    set(suite "")
    foreach(line IN LISTS lines)
        if(line MATCHES "^([^ #]+)\\.( |$)")
            set(next ${CMAKE_MATCH_1})
            add_suite()
            set(suite ${next})
            set(count 0)
        elseif(suite AND line MATCHES "^  ([^ ]+)")
            if(NOT "${suite}.${CMAKE_MATCH_1}" MATCHES "(^|[/.])DISABLED_")
                math(EXPR count "${count} + 1")
            endif()
        endif()
    endforeach()
    add_suite()
    file(WRITE ${OUTPUT} "${tests}")
elseif(ACTION STREQUAL "run")
    get_filename_component(program ${PROGRAM} NAME_WE)
    string(REPLACE "/" "_" key "${program}.${SUITE}")
    record_start(${key} ${SUITE})
    set(command ${PROGRAM} --gtest_filter=${SUITE}.*)
    execute_process(COMMAND ${command} --gtest_brief=1
                    OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
    string(STRIP "${output}" output)
    # How many tests ran, which the program prints when it ends on its own.
    set(ran "")
    if(output MATCHES "\n\\[==========\\] ([0-9]+) tests? from [0-9]+ test suites? ran")
        set(ran ${CMAKE_MATCH_1})
    endif()
    set(failed "")
    set(what "")
    if(NOT result EQUAL 0) # a number other than 0, or the text of a signal ("Segmentation fault")
        set(what "ended with ${result}")
        string(REGEX MATCHALL "\n\\[  FAILED  \\] [^ ,\n]+" failed "\n${output}")
        string(REGEX REPLACE "\n\\[  FAILED  \\] " "" failed "${failed}")
        if(ran STREQUAL "")
            # It ended inside a test (a crash, a sanitizer's report), which
            # brief output does not name: run it again in full for the name.
            execute_process(COMMAND ${command} OUTPUT_VARIABLE again ERROR_VARIABLE again)
            set(running "")
            string(FIND "${again}" "[ RUN      ]" last REVERSE)
            if(last GREATER -1)
                string(SUBSTRING "${again}" ${last} -1 again)
                if(NOT again MATCHES "\n\\[==========\\] " AND again MATCHES "^\\[ RUN      \\] ([^\n]+)")
                    set(running ${CMAKE_MATCH_1})
                    string(STRIP "${again}" again)
                    string(APPEND output "\n${again}")
                endif()
            endif()
            if(running)
                list(APPEND failed "${running} (${what})")
            else()
                list(APPEND failed "${SUITE} (${what}; run again, it did not)")
            endif()
        elseif(NOT failed)
            # After its tests: a sanitizer's report of leaks, say.
            set(failed "${SUITE} (${what})")
        endif()
    elseif(NOT ran EQUAL TESTS)
        # A filter that misses tests, or a listing that lost some.
        if(ran STREQUAL "")
            set(ran none)
        endif()
        set(what "ran ${ran} of its ${TESTS} tests")
        set(failed "${SUITE} (${what})")
    endif()
    message(NOTICE "${output}")
    list(JOIN failed ", " failed)
    record_end(${key} "${failed}" "${SUITE} (${program}) ${what}:\n${output}")
    if(failed)
        message(FATAL_ERROR "${SUITE} ${what}")
    endif()
elseif(ACTION STREQUAL "command")
    # The command is what follows "--".
    set(command "")
    math(EXPR last "${CMAKE_ARGC} - 1")
    foreach(i RANGE ${last})
        if(DEFINED separator)
            string(REPLACE ";" "\\;" argument "${CMAKE_ARGV${i}}")
            list(APPEND command "${argument}")
        elseif(CMAKE_ARGV${i} STREQUAL "--")
            set(separator ${i})
        endif()
    endforeach()
    string(REPLACE "/" "_" key "${NAME}")
    record_start(${key} ${NAME})
    execute_process(COMMAND ${command} OUTPUT_VARIABLE output ERROR_VARIABLE output RESULT_VARIABLE result)
    string(STRIP "${output}" output)
    message(NOTICE "${output}")
    set(failed "")
    if(NOT result EQUAL 0)
        # Python's unittest names its failed tests ("FAIL: test_x (module.Class.test_x)").
        string(REGEX MATCHALL "(^|\n)(FAIL|ERROR): [^ \n]+" tests "${output}")
        string(REGEX REPLACE "(^|\n)(FAIL|ERROR): " "" tests "${tests}")
        list(JOIN tests ", " tests)
        if(tests)
            set(failed "${NAME} (${tests})")
        else()
            set(failed ${NAME})
        endif()
    endif()
    record_end(${key} "${failed}" "${NAME} ended with ${result}:\n${output}")
    if(failed)
        message(FATAL_ERROR "${NAME} ended with ${result}")
    endif()
elseif(ACTION STREQUAL "report")
    file(GLOB records ${FAILURES}/*.txt)
    file(GLOB unfinished ${FAILURES}/*.running)
    set(failed "")
    foreach(record IN LISTS records)
        file(READ ${record} text)
        string(FIND "${text}" "\n" end)
        string(SUBSTRING "${text}" 0 ${end} names)
        math(EXPR end "${end} + 1")
        string(SUBSTRING "${text}" ${end} -1 text)
        message(NOTICE "${text}\n")
        list(APPEND failed "${names}")
    endforeach()
    foreach(record IN LISTS unfinished)
        file(READ ${record} name)
        list(APPEND failed "${name} (did not finish)")
    endforeach()
    if(failed)
        list(JOIN failed ", " failed)
        # A leading space keeps the line whole: CMake wraps an error's text.
        message(FATAL_ERROR " failed: ${failed}")
    endif()
else()
    message(FATAL_ERROR "unknown ACTION '${ACTION}'")
endif()
