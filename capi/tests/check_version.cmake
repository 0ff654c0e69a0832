# The C library's file carries the version that msglib_c.h gives it: on
# Windows the DLL's version resource, elsewhere the file's name
# (libmsglib_c.so.MAJOR.MINOR.PATCH) and its SONAME (libmsglib_c.so.MAJOR).
# The version is read here from the header's digits, MAJOR then two of MINOR
# and two of PATCH, apart from the build's own reading of it, which the
# library was made with: a slip there (1.10.0 for 10100) shows.
#   cmake -DHEADER=<msglib_c.h> -DLIBRARY=<library file> -DWINDOWS=<bool>
#         (-DWINDRES=<windres> | -DOBJDUMP=<objdump>) -P check_version.cmake
file(STRINGS ${HEADER} line REGEX "^#define MSGLIB_C_VERSION ")
if(NOT line MATCHES "^#define MSGLIB_C_VERSION ([1-9][0-9]*)([0-9][0-9])([0-9][0-9])$")
    message(FATAL_ERROR "${HEADER}: no MSGLIB_C_VERSION of major, two digits of minor and two of patch: ${line}")
endif()
set(major ${CMAKE_MATCH_1})
set(minor ${CMAKE_MATCH_2})
set(patch ${CMAKE_MATCH_3})
string(REGEX REPLACE "^0(.)$" "\\1" minor ${minor})
string(REGEX REPLACE "^0(.)$" "\\1" patch ${patch})
set(VERSION ${major}.${minor}.${patch})

if(WINDOWS)
    set(DLL ${LIBRARY})
    include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/CheckVersionResource.cmake)
    return()
endif()
get_filename_component(name ${LIBRARY} NAME)
if(NOT name MATCHES "^(lib[^.]+\\.so)\\.(.*)$" OR NOT CMAKE_MATCH_2 STREQUAL VERSION)
    message(FATAL_ERROR "${LIBRARY}: the file's name does not end in .so.${VERSION}, the header's version")
endif()
set(soname ${CMAKE_MATCH_1}.${major})
execute_process(COMMAND ${OBJDUMP} -p ${LIBRARY} OUTPUT_VARIABLE listing RESULT_VARIABLE result)
if(NOT result EQUAL 0 OR NOT listing MATCHES "\n  SONAME +([^\n]+)\n")
    message(FATAL_ERROR "${OBJDUMP} finds no SONAME in ${LIBRARY}")
endif()
if(NOT CMAKE_MATCH_1 STREQUAL soname)
    message(FATAL_ERROR "${LIBRARY}: the SONAME is ${CMAKE_MATCH_1}, not ${soname}")
endif()
message(STATUS "${LIBRARY}: version ${VERSION}, SONAME ${soname}, as ${HEADER} gives them")
