# Checks a DLL's version resource as windres reads it back from the DLL: its
# file version, as numbers and as text, and its file name.
#   cmake -DWINDRES=<windres> -DDLL=<file> -DVERSION=<major.minor.patch> -P CheckVersionResource.cmake
execute_process(COMMAND ${WINDRES} --input ${DLL} --output-format rc
                OUTPUT_VARIABLE resource ERROR_VARIABLE error RESULT_VARIABLE result)
if(NOT result EQUAL 0)
    message(FATAL_ERROR "${DLL}: windres reads no resource: ${error}")
endif()
string(REPLACE "." ", " numbers ${VERSION})
get_filename_component(name ${DLL} NAME)
set(missing "")
foreach(expected "\n FILEVERSION ${numbers}, 0\n" "VALUE \"FileVersion\", \"${VERSION}\"\n"
                 "VALUE \"OriginalFilename\", \"${name}\"\n")
    string(FIND "${resource}" "${expected}" at)
    if(at LESS 0)
        string(STRIP "${expected}" expected)
        list(APPEND missing "${expected}")
    endif()
endforeach()
if(missing)
    list(JOIN missing "\n  " missing)
    message(FATAL_ERROR "${DLL}: the version resource lacks\n  ${missing}\nIt reads:\n${resource}")
endif()
message(STATUS "${DLL}: version ${VERSION}")
