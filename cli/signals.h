#pragma once

#if !defined(_WIN32)
#include <signal.h>
#endif

namespace kovrel::cli {

// SIGINT, SIGTERM and SIGHUP (on Windows: Ctrl-C, Ctrl-Break, closing the
// console, logging off and shutting down) end kovrel-format at once, as they would any
// program, but while a temporary file of ours exists (a new file not yet
// renamed over the old one, or the copy kept while a file is rewritten
// through itself): then they end it as soon as the last one is gone.
// Installs the handlers that do so; called once, before any thread starts.
void EndOnSignalsButWhileTemporaryFilesExist();

// While one lives, a temporary file of ours may exist: SIGINT, SIGTERM and
// SIGHUP wait until none does. Where the handlers are not installed, they
// are held in the thread that holds one.
class TemporaryFileGuard {
 public:
  TemporaryFileGuard();
  ~TemporaryFileGuard();
  TemporaryFileGuard(const TemporaryFileGuard&) = delete;
  TemporaryFileGuard& operator=(const TemporaryFileGuard&) = delete;

 private:
#if !defined(_WIN32)
  sigset_t before_;  // the thread's signal mask
#endif
};

}  // namespace kovrel::cli
