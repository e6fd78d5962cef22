// The window's behaviour without a toolkit: what every front end shows.

#include "window_model.h"

#include <gtest/gtest.h>

#include "fake_platform.h"
#include "test_support.h"

namespace kovrel {
namespace {

using test::ToUtf8;

using FakeSystem = test::FakeSystemOf<WindowSystem>;

const Text kBlock =
    u"\r\n\r\n//Code indented using Morvane's Kovrel\r\n" + DownloadLine() + u"\r\n";

TEST(WindowModelTest, RunAndRecoverAndWhatTheyShow) {
  const struct {
    const char* name;
    Text clipboard;
    bool otherData, readFails, writeFails, refuse;
    Text status;
    Text clipboardAfter;
    bool startTimer, progressToZero, recover;
  } cases[] = {
      {"formatted", u"call f(1,2)", false, false, false, false, u"Done!",
       u"call f(1, 2)\r\n" + kBlock, true, false, true},
      {"the clipboard cannot be read", u"x", false, true, false, false,
       u"Could not read the clipboard, please try again", u"x", false, false, false},
      {"an image, no text", u"", true, false, false, false, u"Nothing to format", u"", false, false,
       false},
      {"the clipboard cannot be written", u"x", false, false, true, false,
       u"Could not write the clipboard, please try again", u"x", false, false, false},
      {"the check refuses", u"x\ncall f(1,2)", false, false, false, true,
       u"Not copied: the code at line 2 would change", u"x\ncall f(1,2)", false, true, false},
  };
  for (const auto& c : cases) {
    FakeSystem system;
    system.clipboard = c.clipboard;
    system.otherData = c.otherData;
    system.readFails = c.readFails;
    system.writeFails = c.writeFails;
    WindowModel model(system);
    if (c.refuse) model.afterFormat = [](std::string& out) { out.replace(out.find("f("), 1, "g"); };
    const WindowModel::After after = model.Run({}, u"'", nullptr);
    EXPECT_EQ(ToUtf8(model.Status()), ToUtf8(c.status)) << c.name;
    EXPECT_EQ(ToUtf8(system.clipboard), ToUtf8(c.clipboardAfter)) << c.name;
    EXPECT_EQ(after.startTimer, c.startTimer) << c.name;
    EXPECT_EQ(after.progressToZero, c.progressToZero) << c.name;
    EXPECT_EQ(after.formatted, c.recover) << c.name;
    EXPECT_EQ(model.RecoverEnabled(), c.recover) << c.name;
  }
}

TEST(WindowModelTest, RecoverTimerAndLanguage) {
  FakeSystem system;
  system.language = u"German";
  WindowModel model(system);
  EXPECT_EQ(model.Status(), WindowModel::kCredit);
  system.clipboard = u"a\rb\nc";
  EXPECT_TRUE(model.Run({}, u"'", nullptr).formatted);
  EXPECT_EQ(ToUtf8(model.Status()), "Fertig!");
  // A refused run leaves the text to recover as it was.
  system.clipboard = u"set s = \"x";
  model.afterFormat = [](std::string& out) { out.insert(out.find('x'), "y"); };
  model.Run({}, u"'", nullptr);
  model.afterFormat = nullptr;
  EXPECT_TRUE(model.Recover().startTimer);
  EXPECT_EQ(ToUtf8(system.clipboard), "a\r\nb\r\nc\r\n");
  EXPECT_EQ(ToUtf8(model.Status()), "Alter Code ist in der Zwischenablage!");
  model.TimerFired();
  EXPECT_EQ(model.Status(), WindowModel::kCredit);
  // Only "Done!" and the recover message give way.
  system.readFails = true;
  model.Run({}, u"'", nullptr);
  model.TimerFired();
  EXPECT_EQ(ToUtf8(model.Status()), "Zwischenablage nicht lesbar, bitte erneut versuchen");
  EXPECT_EQ(ToUtf8(model.StatusTexts()[6]),
            "Nicht kopiert: Code in Zeile 999999 würde sich ändern");
  // A text whose blocks nest so deep that their indentation would outgrow
  // it many times over is refused at once, the clipboard kept.
  system.readFails = false;
  std::u16string deep;
  for (int k = 0; k < 20000; ++k) deep += u"if a then\r\n";
  system.clipboard = deep;
  model.Run({}, u"'", nullptr);
  EXPECT_EQ(ToUtf8(model.Status()), "Nicht kopiert: Ergebnis wäre zu groß");
  EXPECT_TRUE(system.clipboard == deep);
}

}  // namespace
}  // namespace kovrel
