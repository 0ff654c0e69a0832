# Writes msglib_c_by_name.h: every function of msglib_c.h as a pointer of
# the function's own type (its __stdcall with it), which
# msglib_c_load_by_name() fills with GetProcAddress by the plain name, and a
# macro that sends each call through its pointer. Included after msglib_c.h.
#
# The DLL is loaded by its full path, as a VBA Declare with a path does, from
# a program that lies in a folder of its own: the loader then finds the DLL's
# own imports only along the standard search (the program's folder, the
# system's, the current folder, PATH), never in the DLL's folder. First the
# program makes sure (SearchPath, the same folders) that none of the DLLs
# beside msglib_c.dll in the build's bin/ lies there, so that the DLL has to
# load alone.
#   cmake -DHEADER=<msglib_c.h> -DDLL=<path of the DLL> -DOUTPUT=<file> -P by_name.cmake
file(READ ${HEADER} header)
string(REGEX MATCHALL "MSGLIB_C_CALL msglib_c_[a-z_]+\\(" functions "${header}")
string(REGEX REPLACE "MSGLIB_C_CALL (msglib_c_[a-z_]+)\\(" "\\1" functions "${functions}")
# Wine's drive Z: is the root of the host's files.
if(DLL MATCHES "^/")
    set(DLL "Z:${DLL}")
endif()
string(REPLACE "/" "\\\\" dll_path "${DLL}")
get_filename_component(dll_name ${DLL} NAME)
set(pointers "")
set(loads "")
set(macros "")
foreach(function IN LISTS functions)
    string(APPEND pointers "static __typeof__(&${function}) p_${function};\n")
    string(APPEND loads "    if (!load(dll, \"${function}\", (FARPROC *)&p_${function})) return 0;\n")
    string(APPEND macros "#define ${function} p_${function}\n")
endforeach()
set(unreachable "")
foreach(name ${dll_name} libmsglib.dll libstdc++-6.dll libgcc_s_dw2-1.dll libgcc_s_seh-1.dll libwinpthread-1.dll)
    string(APPEND unreachable "\"${name}\", ")
endforeach()
file(WRITE ${OUTPUT}.new
     "/* Written by the build from msglib_c.h (capi/tests/by_name.cmake). */\n"
     "#include <stdio.h>\n#include <string.h>\n#include <windows.h>\n\n"
     "${pointers}\n"
     "static int load(HMODULE dll, const char *name, FARPROC *slot) {\n"
     "    FARPROC found = GetProcAddress(dll, name);\n"
     "    if (!found) {\n"
     "        printf(\"GetProcAddress(${dll_name}, %s) found nothing\\n\", name);\n"
     "        return 0;\n"
     "    }\n"
     "    memcpy(slot, &found, sizeof found);\n"
     "    return 1;\n"
     "}\n\n"
     "static int msglib_c_load_by_name(void) {\n"
     "    static const char *const unreachable[] = {${unreachable}};\n"
     "    static const char path[] = \"${dll_path}\";\n"
     "    HMODULE dll;\n"
     "    size_t i;\n"
     "    char found[MAX_PATH];\n"
     "    for (i = 0; i < sizeof unreachable / sizeof *unreachable; ++i) {\n"
     "        if (SearchPathA(NULL, unreachable[i], NULL, sizeof found, found, NULL)) {\n"
     "            printf(\"%s lies where the loader looks (%s): the DLL would not load alone\\n\", unreachable[i], found);\n"
     "            return 0;\n"
     "        }\n"
     "    }\n"
     "    dll = LoadLibraryA(path);\n"
     "    if (!dll) {\n"
     "        printf(\"LoadLibrary(%s) failed with error %lu\\n\", path, (unsigned long)GetLastError());\n"
     "        return 0;\n"
     "    }\n"
     "${loads}"
     "    printf(\"%s loaded alone by its full path; every function found by its plain name\\n\", path);\n"
     "    return 1;\n"
     "}\n\n"
     "${macros}")
file(COPY_FILE ${OUTPUT}.new ${OUTPUT} ONLY_IF_DIFFERENT)
