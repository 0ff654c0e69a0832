# Writes msglib_c_by_name.h: every function of msglib_c.h as a pointer of
# the function's own type (its __stdcall with it), which
# msglib_c_load_by_name() fills with GetProcAddress by the plain name, and a
# macro that sends each call through its pointer. Included after msglib_c.h.
#   cmake -DHEADER=<msglib_c.h> -DOUTPUT=<file> -P by_name.cmake
file(READ ${HEADER} header)
string(REGEX MATCHALL "MSGLIB_C_CALL msglib_c_[a-z_]+\\(" functions "${header}")
string(REGEX REPLACE "MSGLIB_C_CALL (msglib_c_[a-z_]+)\\(" "\\1" functions "${functions}")
set(pointers "")
set(loads "")
set(macros "")
foreach(function IN LISTS functions)
    string(APPEND pointers "static __typeof__(&${function}) p_${function};\n")
    string(APPEND loads "    if (!load(dll, \"${function}\", (FARPROC *)&p_${function})) return 0;\n")
    string(APPEND macros "#define ${function} p_${function}\n")
endforeach()
file(WRITE ${OUTPUT}.new
     "/* Written by the build from msglib_c.h (capi/tests/by_name.cmake). */\n"
     "#include <stdio.h>\n#include <string.h>\n#include <windows.h>\n\n"
     "${pointers}\n"
     "static int load(HMODULE dll, const char *name, FARPROC *slot) {\n"
     "    FARPROC found = GetProcAddress(dll, name);\n"
     "    if (!found) {\n"
     "        printf(\"GetProcAddress(libmsglib_c.dll, %s) found nothing\\n\", name);\n"
     "        return 0;\n"
     "    }\n"
     "    memcpy(slot, &found, sizeof found);\n"
     "    return 1;\n"
     "}\n\n"
     "static int msglib_c_load_by_name(void) {\n"
     "    HMODULE dll = LoadLibraryA(\"libmsglib_c.dll\");\n"
     "    if (!dll) {\n"
     "        printf(\"LoadLibrary(libmsglib_c.dll) failed\\n\");\n"
     "        return 0;\n"
     "    }\n"
     "${loads}"
     "    printf(\"every function found by its plain name\\n\");\n"
     "    return 1;\n"
     "}\n\n"
     "${macros}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
