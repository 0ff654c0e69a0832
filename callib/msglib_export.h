// Export macro shared by the call-library layer and the message library.
// Everything public is marked with MSGLIB_API; the build hides the rest.
#pragma once

#if defined(_WIN32)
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
