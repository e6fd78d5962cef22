#pragma once

#include "kovrel/text.h"
#include "window_model.h"

class QWidget;

namespace kovrel {

// What the Qt window needs from the system: the clipboard and locale of its
// model, and a message box. The program uses QtPlatform; the tests drive the
// window through a fake.
class Platform : public WindowSystem {
 public:
  // A modal information box with one OK button; lines are joined by CR LF.
  virtual void ShowInfo(QWidget* parent, const Text& caption, const Text& text) = 0;
};

}  // namespace kovrel
