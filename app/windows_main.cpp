// kovrel.exe: the window on Windows.

#include <windows.h>

#include "win32_window.h"

int WINAPI wWinMain(HINSTANCE instance, HINSTANCE, PWSTR, int show) {
  return kovrel::RunWin32Window(instance, show);
}
