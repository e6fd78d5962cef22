#pragma once

#include <optional>

#include "kovrel/text.h"

class QWidget;

namespace kovrel {

// What the window needs from the system. The program uses QtPlatform; the
// tests drive the window through a fake.
class Platform {
 public:
  virtual ~Platform() = default;
  // The clipboard's Unicode text (empty when it holds none), or nothing when
  // the clipboard cannot be read.
  virtual std::optional<Text> ReadClipboard() = 0;
  // Whether the clipboard holds data (an image, files) but no text: a run
  // must not replace what the user copied with a formatted empty script.
  virtual bool ClipboardHoldsOnlyOtherData() = 0;
  // Replaces the clipboard's content; false when it cannot be written.
  virtual bool WriteClipboard(const Text& text) = 0;
  // The English name of the language of the system's default locale.
  virtual Text SystemLanguageName() = 0;
  // A modal information box with one OK button; lines are joined by CR LF.
  virtual void ShowInfo(QWidget* parent, const Text& caption, const Text& text) = 0;
};

}  // namespace kovrel
