# The C library exports exactly the functions that msglib_c.h declares, each
# under its plain name (no @N of __stdcall), and the C test calls each: the
# linked program imports each from the library (a name that its source only
# mentions, in a text or a comment, is no call).
#   cmake -DHEADER=<msglib_c.h> -DLIBRARY=<library> -DTOOL=<nm or objdump> -DWINDOWS=<bool>
#         -DTEST_PROGRAM=<c_api_test> -P check_exports.cmake
# Cuts objdump -p's text in <variable> down to the table that starts at
# <heading> and ends at the first empty line; fails with <missing> without it.
function(objdump_table variable heading missing)
    string(FIND "${${variable}}" "${heading}" start)
    if(start LESS 0)
        message(FATAL_ERROR "${missing}")
    endif()
    string(SUBSTRING "${${variable}}" ${start} -1 table)
    string(FIND "${table}" "\n\n" end)
    string(SUBSTRING "${table}" 0 ${end} table)
    set(${variable} "${table}" PARENT_SCOPE)
endfunction()

file(READ ${HEADER} header)
string(REGEX MATCHALL "MSGLIB_C_CALL msglib_c_[a-z_]+\\(" declared "${header}")
string(REGEX REPLACE "MSGLIB_C_CALL (msglib_c_[a-z_]+)\\(" "\\1" declared "${declared}")
list(SORT declared)
if(NOT declared)
    message(FATAL_ERROR "no functions found in ${HEADER}")
endif()

if(WINDOWS)
    execute_process(COMMAND ${TOOL} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    # The export table's names: "\t[  12] msglib_c_new" after "[Ordinal/Name Pointer] Table".
    objdump_table(listing "[Ordinal/Name Pointer] Table" "no export table in ${LIBRARY}")
    string(REGEX MATCHALL "\t\\[ *[0-9]+\\] [^\n]+" exported "${listing}")
    string(REGEX REPLACE "\t\\[ *[0-9]+\\] " "" exported "${exported}")
else()
    execute_process(COMMAND ${TOOL} -D --defined-only ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    string(REGEX MATCHALL " [TtWw] [^\n]+" exported "${listing}")
    string(REGEX REPLACE " [TtWw] " "" exported "${exported}")
    list(FILTER exported EXCLUDE REGEX "^_init$|^_fini$")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${LIBRARY}")
endif()
list(SORT exported)
if(NOT exported STREQUAL declared)
    set(extra ${exported})
    list(REMOVE_ITEM extra ${declared})
    set(missing ${declared})
    list(REMOVE_ITEM missing ${exported})
    message(FATAL_ERROR "${LIBRARY} exports other names than ${HEADER} declares:\n"
                        "  exported, not declared: ${extra}\n  declared, not exported: ${missing}")
endif()
list(LENGTH declared count)
message(STATUS "${LIBRARY} exports the ${count} functions of the header under their plain names")

# The functions that the program imports from the library.
if(WINDOWS)
    # After "DLL Name: msglib_c.dll", up to the next empty line, a line
    # "\t<vma>\t  <hint>  <name>" for each.
    execute_process(COMMAND ${TOOL} -p ${TEST_PROGRAM} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
    get_filename_component(dll ${LIBRARY} NAME)
    objdump_table(listing "DLL Name: ${dll}\n" "${TEST_PROGRAM} imports nothing from ${dll}")
    string(REGEX MATCHALL "\n\t[0-9a-f]+\t +[0-9]+ +[^\n]+" called "${listing}")
    string(REGEX REPLACE "\n\t[0-9a-f]+\t +[0-9]+ +" "" called "${called}")
else()
    # The program's undefined dynamic symbols: "                 U msglib_c_new".
    execute_process(COMMAND ${TOOL} -D --undefined-only ${TEST_PROGRAM} OUTPUT_VARIABLE listing
                    RESULT_VARIABLE result)
    string(REGEX MATCHALL " U msglib_c_[a-z_]+" called "${listing}")
    string(REPLACE " U " "" called "${called}")
endif()
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${TOOL} failed on ${TEST_PROGRAM}")
endif()
set(uncalled ${declared})
if(called)
    list(REMOVE_ITEM uncalled ${called})
endif()
if(uncalled)
    message(FATAL_ERROR "${TEST_PROGRAM} does not call: ${uncalled}")
endif()
