# The version resource (VERSIONINFO) of the Windows DLLs, which Explorer's
# properties, installers and a VBA or .NET user read to tell one build from
# another; compiled by windres (CMAKE_RC_COMPILER). A resource adds a section
# to the DLL and changes none of its exports.
#   msglib_version_resource(<target> <major.minor.patch> <description>)
# Included in the top folder, after the library's target: the RC language must
# be enabled there, where every target that uses it can see it.
if(NOT WIN32)
    function(msglib_version_resource)
    endfunction()
    return()
endif()
enable_language(RC)

function(msglib_version_resource target version description)
    if(NOT version MATCHES "^([0-9]+)\\.([0-9]+)\\.([0-9]+)$")
        message(FATAL_ERROR "${target}: the version ${version} is not major.minor.patch")
    endif()
    set(VERSION_COMMAS "${CMAKE_MATCH_1},${CMAKE_MATCH_2},${CMAKE_MATCH_3},0")
    set(VERSION ${version})
    set(DESCRIPTION ${description})
    # The product is the whole package, whose version the project gives.
    set(PRODUCT_VERSION ${PROJECT_VERSION})
    set(PRODUCT_COMMAS "${PROJECT_VERSION_MAJOR},${PROJECT_VERSION_MINOR},${PROJECT_VERSION_PATCH},0")
    string(CONFIGURE [=[
#include <winver.h>

VS_VERSION_INFO VERSIONINFO
FILEVERSION @VERSION_COMMAS@
PRODUCTVERSION @PRODUCT_COMMAS@
FILEFLAGSMASK VS_FFI_FILEFLAGSMASK
FILEFLAGS 0
FILEOS VOS_NT_WINDOWS32
FILETYPE VFT_DLL
FILESUBTYPE VFT2_UNKNOWN
BEGIN
    BLOCK "StringFileInfo"
    BEGIN
        BLOCK "040904B0"
        BEGIN
            VALUE "FileDescription", "@DESCRIPTION@"
            VALUE "FileVersion", "@VERSION@"
            VALUE "InternalName", "$<TARGET_FILE_BASE_NAME:@target@>"
            VALUE "OriginalFilename", "$<TARGET_FILE_NAME:@target@>"
            VALUE "ProductName", "msglib"
            VALUE "ProductVersion", "@PRODUCT_VERSION@"
        END
    END
    BLOCK "VarFileInfo"
    BEGIN
        VALUE "Translation", 0x409, 1200
    END
END
]=] resource @ONLY)
    set(file ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
    file(GENERATE OUTPUT ${file} CONTENT "${resource}")
    target_sources(${target} PRIVATE ${file})
endfunction()

msglib_version_resource(msglib ${PROJECT_VERSION} "msglib: the message classes")
