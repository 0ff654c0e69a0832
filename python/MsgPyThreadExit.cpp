// A thread that Python ends while it is inside the module.
//
// Python 3.11 to 3.13 end a thread that asks for the GIL once the
// interpreter is finalizing (a daemon thread at exit) with pthread_exit,
// which unwinds the thread's stack as a forced unwinding. Any call of the
// module that runs Python code (a key's __eq__, a generator, a sort key,
// the hint of an unknown key, the making of the module itself) can be where
// that happens, and the unwinding then meets the module's own frames: a
// noexcept function, where it aborts the process ("terminate called without
// an active exception"), or destructors that release Python objects after
// Python has gone, where it crashes.
//
// Every frame of the module goes through one personality routine, this
// one: the module is linked with --wrap=__gxx_personality_v0
// (python/CMakeLists.txt). While Python is finalizing, a forced unwinding
// passes the module's frames as it passes a C module's: no destructor or
// handler of theirs runs, and what they hold is left, as Python leaves what
// its own daemon threads hold. The thread then ends as Python meant it to.
// Every other unwinding (an exception of the module's, an unwinding while
// Python lives) is the C++ runtime's own, unchanged.
#include <unwind.h>

#include "MsgPyObjects.h"

namespace msgpy {

bool PythonIsFinalizing() noexcept {
#if PY_VERSION_HEX >= 0x030D0000
    return Py_IsFinalizing() != 0;
#else
    return _Py_IsFinalizing() != 0;
#endif
}

} // namespace msgpy

extern "C" {

_Unwind_Reason_Code __real___gxx_personality_v0(int version, _Unwind_Action actions,
                                                _Unwind_Exception_Class exceptionClass, _Unwind_Exception *exception,
                                                _Unwind_Context *context);

// The module's frames name this one in place of the C++ runtime's routine.
__attribute__((visibility("hidden"))) _Unwind_Reason_Code
__wrap___gxx_personality_v0(int version, _Unwind_Action actions, _Unwind_Exception_Class exceptionClass,
                            _Unwind_Exception *exception, _Unwind_Context *context) {
    // Reading whether Python is finalizing needs no GIL: the thread being
    // ended holds none.
    if ((actions & _UA_FORCE_UNWIND) && msgpy::PythonIsFinalizing()) return _URC_CONTINUE_UNWIND;
    return __real___gxx_personality_v0(version, actions, exceptionClass, exception, context);
}

} // extern "C"
