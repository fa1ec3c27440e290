// The exit statuses of a run, one table for every backend, the platforms'
// start-up and the page: what each means, said once.
#pragma once

namespace svc {

// End program, or a script's stop: the run ended as the program meant.
inline constexpr int status_ended = 0;
// The run could not start: no display to open, a file the environment
// names that cannot be written, standard output that takes no --help.
inline constexpr int status_not_started = 1;
// The command line or the script to run is wrong: an argument the programs
// do not take, a script that cannot be read.
inline constexpr int status_bad_script = 2;
// A scripted run or replay went on past its time limit.
inline constexpr int status_time_limit = 3;
// A scripted run's snap could not be written.
inline constexpr int status_snap_failed = 4;
// "Illegal function call": the display lacks the mode or page asked for.
inline constexpr int status_illegal_function_call = 5;
// The run's trace, sound file or recording could not be written in full.
inline constexpr int status_trace_failed = 6;
// The run ran out of memory: said in one line, what it wrote kept.
inline constexpr int status_out_of_memory = 7;

// A stop signal (SIGINT, SIGTERM, SIGHUP, SIGUSR1) ends the run with
// 128 and its number, as a shell reports a process the signal killed.
constexpr int status_of_signal(int signal) { return 128 + signal; }

}  // namespace svc
