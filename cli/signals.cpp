#include "signals.h"

#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace kovrel::cli {

namespace {

constexpr int kSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The guards alive, and a bit once a signal has begun to end the program:
// from then on no guard begins, so that no temporary file is left behind.
constexpr unsigned kEnding = 1U << 31;
std::atomic<unsigned> guards{0};
// A signal that came while a guard lived, to end the program with later.
std::atomic<int> waiting{0};

void EndBy(int signal) {
  ::signal(signal, SIG_DFL);
  ::raise(signal);  // delivered as this handler returns, or at once outside one
}

void OnSignal(int signal) {
  unsigned now = guards.load();
  while ((now & ~kEnding) == 0) {
    if (guards.compare_exchange_weak(now, now | kEnding)) return EndBy(signal);
  }
  int none = 0;
  waiting.compare_exchange_strong(none, signal);
}

sigset_t Signals() {
  sigset_t set;
  sigemptyset(&set);
  for (const int signal : kSignals) sigaddset(&set, signal);
  return set;
}

}  // namespace

void EndOnSignalsButWhileTemporaryFilesExist() {
  struct sigaction action {};
  action.sa_handler = OnSignal;
  action.sa_flags = SA_RESTART;
  sigemptyset(&action.sa_mask);
  for (const int signal : kSignals) ::sigaction(signal, &action, nullptr);
}

TemporaryFileGuard::TemporaryFileGuard() {
  // A signal raised in this thread waits too.
  const sigset_t held = Signals();
  ::pthread_sigmask(SIG_BLOCK, &held, &before_);
  unsigned now = guards.load();
  for (;;) {
    // The program is ending by a signal: it is gone before this returns.
    while ((now & kEnding) != 0) {
      ::pause();
      now = guards.load();
    }
    if (guards.compare_exchange_weak(now, now + 1)) break;
  }
}

TemporaryFileGuard::~TemporaryFileGuard() {
  const unsigned left = guards.fetch_sub(1) - 1;
  ::pthread_sigmask(SIG_SETMASK, &before_, nullptr);
  if ((left & ~kEnding) == 0) {
    if (const int signal = waiting.exchange(0); signal != 0) OnSignal(signal);
  }
}

}  // namespace kovrel::cli
