# Runs the example and compares what it prints with the pinned text, byte for
# byte, showing the output either way.
#   cmake -DPROGRAM=<example> -DEXPECTED=<file> [-DEMULATOR=<runner>] -P check_output.cmake
execute_process(COMMAND ${EMULATOR} ${PROGRAM} OUTPUT_VARIABLE output RESULT_VARIABLE result)
message(NOTICE "${output}")
if(NOT result EQUAL 0)
    message(FATAL_ERROR "the example ended with ${result}")
endif()
file(READ ${EXPECTED} expected)
if(NOT output STREQUAL expected)
    get_filename_component(name ${EXPECTED} NAME)
    file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/${name}.actual "${output}")
    message(FATAL_ERROR "the output differs from ${EXPECTED}; it is in ${CMAKE_CURRENT_BINARY_DIR}/${name}.actual")
endif()
