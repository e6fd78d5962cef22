#pragma once

#include "platform.h"

namespace kovrel {

// The system clipboard, locale and message box through Qt.
class QtPlatform : public Platform {
 public:
  std::optional<Text> ReadClipboard() override;
  bool ClipboardHoldsOnlyOtherData() override;
  bool WriteClipboard(const Text& text) override;
  Text SystemLanguageName() override;
  void ShowInfo(QWidget* parent, const Text& caption, const Text& text) override;
};

}  // namespace kovrel
