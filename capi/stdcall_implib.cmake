# The import library of the 32-bit DLL, whose __stdcall functions it exports
# under their plain names: from the linker's list of exports
# ("msglib_c_new = msglib_c_new@8 @12"), a list of the decorated names, which
# dlltool --kill-at turns into an import library where each decorated name
# imports the plain export.
#   cmake -DDEF=<linker's .def> -DDLLTOOL=<dlltool> -DDLL=<dll name> -DIMPLIB=<import library> -P stdcall_implib.cmake
file(STRINGS ${DEF} lines)
set(decorated "EXPORTS\n")
foreach(line IN LISTS lines)
    if(line MATCHES "^ *[A-Za-z0-9_]+ = ([A-Za-z0-9_]+@[0-9]+)")
        string(APPEND decorated "    ${CMAKE_MATCH_1}\n")
    endif()
endforeach()
set(stdcall_def ${DEF}.stdcall)
file(WRITE ${stdcall_def} "${decorated}")
execute_process(COMMAND ${DLLTOOL} --kill-at --input-def ${stdcall_def} --dllname ${DLL} --output-lib ${IMPLIB}
                RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${DLLTOOL} could not write ${IMPLIB}")
endif()
