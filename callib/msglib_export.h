// Export macros shared by the call-library layer and the message library.
// Everything public is marked with MSGLIB_API; the build hides the rest.
// A static build of the library (the tests' variant) defines MSGLIB_STATIC
// and exports nothing.
#pragma once

#if defined(MSGLIB_STATIC)
#define MSGLIB_API
#elif defined(_WIN32)
#if defined(MSGLIB_BUILDING)
#define MSGLIB_API __declspec(dllexport)
#elif defined(MSGLIB_STATIC)
// Linked from the static test variant: nothing to import.
#define MSGLIB_API
#else
#define MSGLIB_API __declspec(dllimport)
#endif
#else
#define MSGLIB_API __attribute__((visibility("default")))
#endif
