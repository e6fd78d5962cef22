// Windows calls a console's control handler on a thread of its own: while a
// temporary file of ours exists, that thread waits until none does, then
// ends the program as the event would have.

#include <windows.h>

#include <atomic>

#include "signals.h"
#include "windows_system.h"

namespace kovrel::cli {

namespace {

// The guards alive, and a bit once an event has begun to end the program:
// from then on no guard begins.
constexpr unsigned kEnding = 1U << 31;
std::atomic<unsigned> guards{0};

BOOL WINAPI OnControl(DWORD event) {
  unsigned now = guards.load();
  while (!guards.compare_exchange_weak(now, now | kEnding)) {
  }
  // Closing the console or the session gives a handler a few seconds; a
  // file is written in far less.
  while ((guards.load() & ~kEnding) != 0) ::Sleep(5);
  RestoreConsole();
  // The status a console program ended by Ctrl-C has.
  ::ExitProcess(event == CTRL_C_EVENT ? STATUS_CONTROL_C_EXIT : 1);
}

}  // namespace

void EndOnSignalsButWhileTemporaryFilesExist() { ::SetConsoleCtrlHandler(OnControl, TRUE); }

TemporaryFileGuard::TemporaryFileGuard() {
  unsigned now = guards.load();
  for (;;) {
    // The program is ending: it is gone before this returns.
    while ((now & kEnding) != 0) {
      ::Sleep(INFINITE);
    }
    if (guards.compare_exchange_weak(now, now + 1)) break;
  }
}

TemporaryFileGuard::~TemporaryFileGuard() { guards.fetch_sub(1); }

}  // namespace kovrel::cli
