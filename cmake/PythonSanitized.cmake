# The environment of a test that loads a module or library built with
# AddressSanitizer into an interpreter built without it: the sanitizer's
# runtime must come first, so it is preloaded, and the C++ runtime with it,
# whose __cxa_throw the sanitizer wraps and must find at its start (the
# interpreter itself has no C++ runtime). The interpreter allocates through
# malloc, so that the sanitizer sees its objects too. It leaves memory to the
# system at exit, so the leak check at exit is off: the leak tests count
# instead. Appends to the list variable named; nothing without the sanitizer.
function(msglib_python_sanitizer_environment variable)
    if(NOT CMAKE_CXX_FLAGS MATCHES "-fsanitize=address")
        return()
    endif()
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libasan.so
                    OUTPUT_VARIABLE asan_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    execute_process(COMMAND ${CMAKE_CXX_COMPILER} -print-file-name=libstdc++.so
                    OUTPUT_VARIABLE cxx_runtime OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(${variable} ${${variable}} "LD_PRELOAD=${asan_runtime} ${cxx_runtime}" PYTHONMALLOC=malloc
        ASAN_OPTIONS=detect_leaks=0 MSGLIB_TEST_SANITIZED=1 PARENT_SCOPE)
endfunction()
