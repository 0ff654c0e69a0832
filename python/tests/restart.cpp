// Starts Python, imports msglib and ends Python, twice in one process: the
// module belongs to the first Python, and the second one's import must be
// refused, not handed what the first one left. Prints what each import gave.
// The first Python runs the script given, if one is.
#include <Python.h>

static const char kImport[] = "try:\n"
                              "    import msglib\n"
                              "    print(msglib.M_OptStd(dStrike=1.0).to_json())\n"
                              "except ImportError as e:\n"
                              "    print(f'ImportError: {e}')\n";

int main(int argc, char **argv) {
    for (int run = 0; run < 2; ++run) {
        Py_Initialize();
        if (PyRun_SimpleString(run == 0 && argc > 1 ? argv[1] : kImport) != 0) return 1;
        if (Py_FinalizeEx() < 0) return 2;
    }
    return 0;
}
