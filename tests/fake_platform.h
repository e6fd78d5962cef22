#pragma once

#include <optional>

#include "platform.h"

namespace kovrel::test {

// A clipboard, locale and message box the window tests control.
class FakePlatform : public Platform {
 public:
  std::optional<Text> ReadClipboard() override {
    if (readFails) return std::nullopt;
    return clipboard;
  }
  bool ClipboardHoldsOnlyOtherData() override { return otherData && clipboard.empty(); }
  bool WriteClipboard(const Text& text) override {
    if (writeFails) return false;
    clipboard = text;
    ++writes;
    return true;
  }
  Text SystemLanguageName() override { return language; }
  void ShowInfo(QWidget*, const Text& caption, const Text& text) override {
    infoCaption = caption;
    infoText = text;
    ++infoShown;
  }

  Text clipboard;
  bool otherData = false;  // an image beside the (empty) text
  bool readFails = false;
  bool writeFails = false;
  int writes = 0;
  Text language = u"English";
  Text infoCaption;
  Text infoText;
  int infoShown = 0;
};

}  // namespace kovrel::test
