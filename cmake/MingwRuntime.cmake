# The compiler's runtime as DLLs. The DLL and its client programs must share
# one unwinder and one C++ runtime: a CException thrown in libmsglib.dll is
# caught in the client only if both unwind with the same libgcc (on 32-bit x86
# the unwinder is DWARF-2 and each statically linked module would carry its
# own). The runtime DLLs are copied beside the DLL in bin/ and installed with
# it: a client ships them.
set(MSGLIB_RUNTIME_DLLS "")
foreach(dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libstdc++-6.dll libwinpthread-1.dll)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=${dll}
                    OUTPUT_VARIABLE path OUTPUT_STRIP_TRAILING_WHITESPACE)
    if(IS_ABSOLUTE "${path}" AND EXISTS "${path}")
        list(APPEND MSGLIB_RUNTIME_DLLS "${path}")
    endif()
endforeach()
if(NOT MSGLIB_RUNTIME_DLLS MATCHES "libstdc\\+\\+-6.dll")
    message(FATAL_ERROR "The compiler's runtime DLLs were not found beside ${CMAKE_CXX_COMPILER}")
endif()

set(runtime_copies "")
foreach(dll IN LISTS MSGLIB_RUNTIME_DLLS)
    get_filename_component(name ${dll} NAME)
    add_custom_command(OUTPUT ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}
        COMMAND ${CMAKE_COMMAND} -E copy_if_different ${dll} ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name}
        DEPENDS ${dll}
        VERBATIM)
    list(APPEND runtime_copies ${CMAKE_RUNTIME_OUTPUT_DIRECTORY}/${name})
endforeach()
add_custom_target(msglib_runtime_dlls ALL DEPENDS ${runtime_copies})
add_dependencies(msglib msglib_runtime_dlls)
install(FILES ${MSGLIB_RUNTIME_DLLS} DESTINATION ${CMAKE_INSTALL_BINDIR})

# The programs run from bin/, beside these copies (the tests under Wine):
# each program brings them, so that one built alone (cmake --build --target
# c_api_test) starts, as a program built with the rest does. Added once every
# program is known, at the end of configuring.
function(_msglib_programs_bring_runtime_dlls)
    set(directories ${CMAKE_SOURCE_DIR})
    while(directories)
        list(POP_FRONT directories directory)
        get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
        foreach(target IN LISTS targets)
            get_target_property(type ${target} TYPE)
            if(type STREQUAL "EXECUTABLE")
                add_dependencies(${target} msglib_runtime_dlls)
            endif()
        endforeach()
        get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
        list(APPEND directories ${subdirectories})
    endwhile()
endfunction()
cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL _msglib_programs_bring_runtime_dlls)
