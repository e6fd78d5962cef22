#pragma once

// The window on Windows, drawn with the system's own controls. What it does
// is the WindowModel's; this draws it at the screen's scale and forwards the
// clicks and the timer.

#include <windows.h>

#include "window_model.h"

namespace kovrel {

// The clipboard as CF_UNICODETEXT, and the system's language.
class Win32System : public WindowSystem {
 public:
  void SetOwner(HWND owner) { owner_ = owner; }
  std::optional<Text> ReadClipboard() override;
  bool ClipboardHoldsOnlyOtherData() override;
  bool WriteClipboard(const Text& text) override;
  Text SystemLanguageName() override;

 private:
  // Another program may hold the clipboard for a moment: a few tries.
  bool Open();

  HWND owner_ = nullptr;
};

// Creates the window, shows it and runs the message loop until it closes;
// the loop's exit code.
int RunWin32Window(HINSTANCE instance, int show);

}  // namespace kovrel
