// The signals that ask a run to end (SIGINT, SIGTERM, SIGHUP, SIGUSR1):
// caught into one flag that each backend looks at in its waits, so that a
// run so ended still keeps what it wrote (the trace flushed, a recording's
// header made whole, no temporary file left) and ends with 128 + the
// signal's number.
#pragma once

namespace svc {

// Installs the handler for the four signals, each but one ignored when the
// program started (nohup); the run's start-up calls it (run_program). The
// handler only notes the signal and gives the signal its default action
// back, so a second one ends a run that no longer waits.
void catch_stop_signals();

// The number of the first such signal that came, 0 while none has.
int stop_signal();

// Sleeps until a stop signal comes (or wake_stop_signal_waiters() is
// called), then returns stop_signal(), 0 when woken without one. Returns
// at once where catch_stop_signals() has not run. For a thread that only
// watches for the signal (the desktop's stop watch): it wakes for nothing
// else.
int wait_for_stop_signal();
// Wakes a thread in wait_for_stop_signal().
void wake_stop_signal_waiters();

// The signal's name as a message gives it ("SIGTERM").
const char* stop_signal_name(int number);

}  // namespace svc
