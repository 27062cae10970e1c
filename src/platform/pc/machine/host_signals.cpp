#include "platform/pc/machine/host_signals.h"

#include <signal.h>

namespace pc::signals {
namespace {

volatile std::sig_atomic_t stopSignal = 0;
volatile std::sig_atomic_t suspendKey = 0;
volatile std::sig_atomic_t resumed = 0;
volatile std::sig_atomic_t resized = 0;

constexpr int kHandled[] = {SIGINT, SIGTERM, SIGHUP, SIGTSTP, SIGCONT, SIGWINCH};

// Only stores to flags of type volatile sig_atomic_t: async-signal-safe.
void Note(int sig) {
  switch (sig) {
    case SIGTSTP:
      suspendKey = 1;
      break;
    case SIGCONT:
      resumed = 1;
      break;
    case SIGWINCH:
      resized = 1;
      break;
    default:
      if (stopSignal == 0) stopSignal = sig;
      break;
  }
  detail::pending = 1;
}

void Handle(int sig) {
  struct sigaction action {};
  action.sa_handler = Note;
  sigemptyset(&action.sa_mask);
  // Each handler runs with the others held back, so that their flags are
  // set one at a time.
  for (int other : kHandled) sigaddset(&action.sa_mask, other);
  action.sa_flags = 0;  // no SA_RESTART: a blocked read returns EINTR
  sigaction(sig, &action, nullptr);
}

}  // namespace

void Install() {
  for (int sig : kHandled) {
    // A signal the process was started to ignore (nohup, a background job
    // of a shell without job control) stays ignored.
    struct sigaction current {};
    if (sigaction(sig, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) continue;
    Handle(sig);
  }
}

Arrived Take() {
  detail::pending = 0;
  Arrived arrived;
  arrived.stop = stopSignal;
  if (arrived.stop != 0) detail::pending = 1;  // stays until the process ends
  if (suspendKey != 0) {
    suspendKey = 0;
    arrived.suspend = true;
  }
  if (resumed != 0) {
    resumed = 0;
    arrived.resumed = true;
  }
  if (resized != 0) {
    resized = 0;
    arrived.resized = true;
  }
  return arrived;
}

int StopSignal() {
  return stopSignal;
}

void SuspendProcess() {
  struct sigaction previous {};
  struct sigaction standard {};
  standard.sa_handler = SIG_DFL;
  sigemptyset(&standard.sa_mask);
  sigaction(SIGTSTP, &standard, &previous);
  sigset_t suspendOnly;
  sigemptyset(&suspendOnly);
  sigaddset(&suspendOnly, SIGTSTP);
  sigset_t mask;
  sigprocmask(SIG_UNBLOCK, &suspendOnly, &mask);
  raise(SIGTSTP);  // the process stops here until SIGCONT
  sigprocmask(SIG_SETMASK, &mask, nullptr);
  sigaction(SIGTSTP, &previous, nullptr);
}

void Simulate(int sig) {
  Note(sig);
}

void Reset() {
  stopSignal = 0;
  suspendKey = 0;
  resumed = 0;
  resized = 0;
  detail::pending = 0;
}

}  // namespace pc::signals
