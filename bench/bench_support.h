// What the benchmark programs share: a counting operator new, the list of
// operations, and the driver that times them with Google Benchmark or runs
// one of them for callgrind.
//
//   PROGRAM [Google Benchmark options]   timed runs, with allocations and bytes
//                                        per run (and MB/s where an operation
//                                        says how many bytes it processes)
//   PROGRAM --count=NAME [--times=N]     runs the operation NAME N times with
//                                        callgrind collecting (when run under
//                                        valgrind --tool=callgrind
//                                        --collect-atstart=no) and prints its
//                                        allocations per run
//   PROGRAM --list                       the operations' names
#pragma once

#include <functional>
#include <string>

namespace bench {

// Adds an operation; bytes, when not zero, is how much one run reads or
// writes, and the timed runs report its rate.
void Add(std::string name, std::function<void()> run, long long bytes = 0);

// Runs what the command line asks for; main's return value.
int Main(int argc, char **argv);

} // namespace bench
