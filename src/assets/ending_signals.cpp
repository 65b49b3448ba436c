// The signals that end a run, and which thread takes them. Each output (a snapshot, frames,
// a video, a saved scene) removes what it has not finished when one comes; that work must run
// on the main thread, whose blocked stretches (a rename, the video's close) it waits for. The
// GL driver and our own helpers have threads too: a signal that reaches one of them is passed
// on to the main thread. A signal that the run was started ignoring stays ignored.
#include <pthread.h>

#include <csignal>

#include "assets/assets.h"

namespace {

pthread_t mainThread;
volatile std::sig_atomic_t mainThreadKnown = 0;

sigset_t endingSignalSet() {
  sigset_t set;
  sigemptyset(&set);
  for (int number : endingSignals) sigaddset(&set, number);
  return set;
}

}  // namespace

void takeEndingSignalsHere() {
  mainThread = pthread_self();
  mainThreadKnown = 1;
}

void onEndingSignals(void (*handler)(int)) {
  for (int number : endingSignals) {
    struct sigaction current {};
    if (sigaction(number, nullptr, &current) == 0 && !(current.sa_flags & SA_SIGINFO) &&
        current.sa_handler == SIG_IGN)
      continue;
    std::signal(number, handler);
  }
}

bool passEndingSignalOn(int number) {
  if (!mainThreadKnown || pthread_equal(pthread_self(), mainThread)) return false;
  pthread_kill(mainThread, number);
  return true;
}

EndingSignalsBlocked::EndingSignalsBlocked() {
  const sigset_t set = endingSignalSet();
  pthread_sigmask(SIG_BLOCK, &set, &previous);
}

EndingSignalsBlocked::~EndingSignalsBlocked() { pthread_sigmask(SIG_SETMASK, &previous, nullptr); }
