// Export macros shared by the call-library layer and the message library.
// Everything public is marked with MSGLIB_API; the build hides the rest.
// MSGLIB_INTERNAL marks a member of an exported class that only the library
// itself uses (a class's field table); Windows exports a class whole, so it
// hides such members only elsewhere. A static build of the library (the
// tests' variant) defines MSGLIB_STATIC and exports nothing.
#pragma once

#if defined(MSGLIB_STATIC)
#define MSGLIB_API
#define MSGLIB_INTERNAL
#elif defined(_WIN32)
#if defined(MSGLIB_BUILDING)
#define MSGLIB_API __declspec(dllexport)
#else
#define MSGLIB_API __declspec(dllimport)
#endif
#define MSGLIB_INTERNAL
#else
#define MSGLIB_API __attribute__((visibility("default")))
#define MSGLIB_INTERNAL __attribute__((visibility("hidden")))
#endif
