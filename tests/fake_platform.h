#pragma once

#include <optional>

#include "platform.h"
#include "window_model.h"

namespace kovrel::test {

// A clipboard and locale the window tests control, for the model alone
// (FakeSystemOf<WindowSystem>) or for the Qt window (FakePlatform).
template <class Base>
class FakeSystemOf : public Base {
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

  Text clipboard;
  bool otherData = false;  // an image beside the (empty) text
  bool readFails = false;
  bool writeFails = false;
  int writes = 0;
  Text language = u"English";
};

// With a message box that records what it was asked to show.
class FakePlatform : public FakeSystemOf<Platform> {
 public:
  void ShowInfo(QWidget*, const Text& caption, const Text& text) override {
    infoCaption = caption;
    infoText = text;
    ++infoShown;
  }

  Text infoCaption;
  Text infoText;
  int infoShown = 0;
};

}  // namespace kovrel::test
