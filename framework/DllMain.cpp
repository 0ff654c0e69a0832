// Windows entry point of the message library: the library keeps no per-thread
// state, so it asks not to be told of threads starting and ending.
#if defined(_WIN32)
#include <windows.h>

// The loader refuses DisableThreadLibraryCalls for a module with a TLS
// directory. MinGW's DLL start-up refers to this callback, and the only
// definition in its runtime comes with a TLS directory (tlssup); the library
// has no thread-local data to initialise, so it defines the callback as none
// and links without TLS.
extern "C" const PIMAGE_TLS_CALLBACK __dyn_tls_init_callback = nullptr;

BOOL WINAPI DllMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH) DisableThreadLibraryCalls(instance);
    return TRUE;
}
#endif
