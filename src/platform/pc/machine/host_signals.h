// The host's signals to the emulated PC: a request to stop (SIGINT,
// SIGTERM, SIGHUP), the terminal's suspend key (SIGTSTP), going on after a
// stop (SIGCONT) and a new terminal size (SIGWINCH). The handlers only set
// flags; the emulated DOS acts on them where it takes a call (see
// bindings/dos_call_entry.h).
#pragma once

#include <csignal>

namespace pc::signals {

namespace detail {
// Set by every handler; cleared by Take().
inline volatile std::sig_atomic_t pending = 0;
}  // namespace detail

// Installs the handlers, once per process; the launcher's choice, so that a
// test's own process keeps its signals. Interrupted host calls return
// EINTR rather than restart, so that a wait for a key sees the signal.
void Install();

// Any signal arrived since the last Take().
inline bool Pending() {
  return detail::pending != 0;
}

struct Arrived {
  int stop = 0;  // the first stop request's signal number, kept until it is honoured
  bool suspend = false;
  bool resumed = false;
  bool resized = false;
};
// What arrived since the last Take(); clears all but the stop request,
// which stays pending.
Arrived Take();

// The signal number of the stop request, or 0.
int StopSignal();

// Stops the process as the suspend key does by default, and answers once it
// goes on; the handler is in place again by then.
void SuspendProcess();

// For tests: behaves as if sig had arrived, and forgets everything.
void Simulate(int sig);
void Reset();

}  // namespace pc::signals
