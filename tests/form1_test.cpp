/*
 * Drives the window class as a user would: each test puts text into the fake platform's clipboard
 * field, clicks or types on the real widgets, then compares the clipboard, the status text and the
 * state of the controls. The fake platform is shared by the window and the test, so switching its
 * failure flags between two clicks changes how the next run goes. A fresh English window stands
 * ready before each test, and tests about another language build a second one over it. The later
 * tests leave the clipboard aside and measure captions, geometry, tab order and keys, which needs
 * the window to be really shown.
 */
#include "form1.h"

#include <QApplication>
#include <QFontDatabase>
#include <QFontInfo>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <memory>

#include "fake_platform.h"
#include "paint_counter.h"
#include "qt_text.h"

using kovrel::Text;
using kovrel::TForm1;
using kovrel::ToQString;
using kovrel::test::FakePlatform;

namespace {

// Compared character for character with the end of the formatted text, so a change of wording in
// the formatter has to be made here as well.
const Text kSignature = u"//Code indented using Morvane's Kovrel";

// The tail expected after the formatted code. The code ends with its own CR LF, so the two pairs
// in front leave two blank lines before the signature; for an empty script they are the first
// thing in the result.
Text Block() {
  return u"\r\n\r\n" + kSignature + u"\r\n//Download the newest version and report bugs at " +
         kovrel::SiteAddress + u"\r\n";
}

}  // namespace

// QtTest takes each private slot as a test and runs them in the order of declaration. A slot whose
// name ends in _data fills the table for the slot of the same name, which then runs once per row.
class Form1Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FakePlatform> platform;
  // Built from a reference to *platform, and declared after it so that it is also destroyed before
  // it.
  std::unique_ptr<TForm1> Form1;

  // The window's controls, found by their object names.
  struct Controls {
    // All of these are borrowed from Form1, which owns its controls. They dangle as soon as the
    // window is reset, so a test that calls MakeWindow must read them again from ui and keep no
    // copies.
    QPushButton* run;
    QPushButton* info;
    kovrel::WrappingButton* recover;
    QCheckBox* spaces;
    QCheckBox* brackets;
    QCheckBox* comma;
    QProgressBar* progress;
    QStatusBar* statusBar;
    QLabel* status;
    QLabel* apostrophe;
    QFrame* options;
    QFrame* runPanel;
    QFrame* recoverPanel;
    QTimer* timer;
  } ui{};

  // Looks through the whole tree below the window, for the name and the type together. A renamed
  // control, or one of another class, ends the program here with its name, rather than as a null
  // pointer in some later test.
  template <class Control>
  Control* Find(const char* name) {
    auto* control = Form1->findChild<Control*>(QString::fromLatin1(name));
    if (control == nullptr) qFatal("no control named %s", name);
    return control;
  }

  // Replaces window and platform together. The old window goes first, because it was built on the
  // old platform, and the language is set before the new window is constructed, so it is in place
  // from the first moment the window could ask for it.
  void MakeWindow(const Text& language) {
    Form1.reset();
    platform = std::make_unique<FakePlatform>();
    platform->language = language;
    Form1 = std::make_unique<TForm1>(*platform);
    // Filled by position, so the order here must be that of the fields in Controls. The compiler
    // catches a swap of different types, but not one of two check boxes.
    ui = {Find<QPushButton>("runButton"),
          Find<QPushButton>("infoButton"),
          Find<kovrel::WrappingButton>("recoverButton"),
          Find<QCheckBox>("spacesBox"),
          Find<QCheckBox>("bracketsBox"),
          Find<QCheckBox>("commaBox"),
          Find<QProgressBar>("progressBar"),
          Find<QStatusBar>("statusBar"),
          Find<QLabel>("statusLabel"),
          Find<QLabel>("apostropheLabel"),
          Find<QFrame>("optionsPanel"),
          Find<QFrame>("runPanel"),
          Find<QFrame>("recoverPanel"),
          Find<QTimer>("statusTimer")};
    // The tests send mouse events, count paints and read geometry, so the window has to be on the
    // screen before they go on.
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1.get()));
  }

  // Sends a press and a release to the middle of the button, so a disabled button does not react,
  // as for a user.
  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

 private slots:
  // Runs before each row of a table too, so no row sees the clipboard or the saved input of
  // another.
  void init() { MakeWindow(u"English"); }
  // Same order as in MakeWindow: the window must not outlive the platform it refers to.
  void cleanup() {
    Form1.reset();
    platform.reset();
  }

  void runFormatsTheClipboard() {
    // LF breaks, no blanks around the operators, no indent, and no break after the last line; the
    // expected text has all four settled, with CR LF throughout.
    platform->clipboard =
        u"function f takes nothing returns nothing\nif(a==b)then\ncall g()\nendif\nendfunction";
    // There is nothing to recover until a run has gone through.
    QVERIFY(!ui.recover->isEnabled());
    Click(ui.run);
    QCOMPARE(ToQString(platform->clipboard),
             ToQString(u"function f takes nothing returns nothing\r\n    if (a == b) then\r\n"
                       u"        call g()\r\n    endif\r\nendfunction\r\n" +
                       Block()));
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    QCOMPARE(ui.progress->value(), 100);
    QVERIFY(ui.run->isEnabled());
    QVERIFY(ui.recover->isEnabled());
    // A successful run leaves the timer going; its tick later puts the credit line back.
    QVERIFY(ui.timer->isActive());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Kovrel"));
  }

  // An empty clipboard counts as an empty script, not as a failure: the run ends with "Done!" and
  // unlocks recovering, but with no line to work on the bar stays at 0. Compare
  // anImageOnTheClipboardStays, where the clipboard has no text but holds other data.
  void emptyClipboardGivesTheSignatureBlock() {
    platform->clipboard.clear();
    Click(ui.run);
    QCOMPARE(ToQString(platform->clipboard), ToQString(Block()));
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    QCOMPARE(ui.progress->value(), 0);
    QVERIFY(ui.recover->isEnabled());
  }

  void progressBarRepaintsOnlyWhenItsValueChanges() {
    Text script;
    // Far more lines than the bar has values, so a repaint for each line would go well over the
    // limit below.
    for (int i = 0; i < 5000; ++i) script += u"set x=x+1\n";
    platform->clipboard = script;
    // Installed once the window is exposed, so the first painting of the window is not meant to
    // count. The counter is destroyed before the window, and Qt drops a destroyed event filter by
    // itself.
    kovrel::test::PaintCounter counter;
    ui.progress->installEventFilter(&counter);
    Click(ui.run);
    QCOMPARE(ui.progress->value(), 100);
    // The values 0 to 100 are 101 different ones, hence at most 101 paints. The check after it
    // makes sure that the bar was painted during the run at all, since a count of 0 would pass
    // this one.
    QVERIFY2(counter.paints <= 101, qPrintable(QString::number(counter.paints)));
    QVERIFY(counter.paints > 0);
  }

  // The window starts with spaces and comma ticked and brackets clear, so one click on brackets
  // has all three on. Switching spaces off must only disable the other two: their ticks stay and
  // count again once spaces is back on.
  void formatSpacesGreysOutTheOtherOptionsWithoutClearingThem() {
    Click(ui.brackets);
    Click(ui.spaces);
    QVERIFY(!ui.spaces->isChecked());
    QVERIFY(!ui.brackets->isEnabled());
    QVERIFY(!ui.comma->isEnabled());
    QVERIFY(ui.brackets->isChecked());
    QVERIFY(ui.comma->isChecked());
    Click(ui.spaces);
    QVERIFY(ui.brackets->isEnabled());
    QVERIFY(ui.comma->isEnabled());
  }

  // The clicks column holds one digit per click: 1 for spaces, 2 for brackets, 3 for comma. As
  // spaces and comma start ticked, "3" switches comma off while "2" switches brackets on. In "12"
  // the first click greys out the brackets box, so the second has no effect and the line comes out
  // just as it went in.
  void eachOptionReachesTheEngine_data() {
    QTest::addColumn<QString>("clicks");
    QTest::addColumn<QString>("expected");
    QTest::newRow("defaults") << ""
                              << "call f(a, b * (c + 1))";
    QTest::newRow("brackets") << "2"
                              << "call f( a, b * ( c + 1 ) )";
    QTest::newRow("no comma") << "3"
                              << "call f(a,b * (c + 1))";
    QTest::newRow("spaces off") << "12"
                                << "call f(a,b*(c+1))";
  }
  void eachOptionReachesTheEngine() {
    QFETCH(QString, clicks);
    QFETCH(QString, expected);
    for (QChar box : clicks) {
      Click(box == u'1' ? ui.spaces : box == u'2' ? ui.brackets : ui.comma);
    }
    platform->clipboard = u"call f(a,b*(c+1))";
    Click(ui.run);
    // Only the first line is compared, because the signature block follows it.
    QCOMPARE(ToQString(platform->clipboard).section(QStringLiteral("\r\n"), 0, 0), expected);
  }

  // What comes back is the input with its breaks made CR LF and one added at the end, not its
  // exact bytes: "a\rb\nc" mixes CR and LF and ends without a break. Recovering does not use up
  // the saved text, so a second click gives it again.
  void recoverPutsTheLastInputBackEveryTime() {
    platform->clipboard = u"a\rb\nc";
    Click(ui.run);
    platform->clipboard = u"something else";
    Click(ui.recover);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("a\r\nb\r\nc\r\n"));
    QCOMPARE(Form1->StatusText(), QStringLiteral("Recovered old code to clipboard"));
    platform->clipboard = u"again";
    Click(ui.recover);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("a\r\nb\r\nc\r\n"));
  }

  void lineBreaksInsideStringsComeBackAsTheyCame() {
    // An LF inside a string in an LF script; every other break becomes CR LF.
    platform->clipboard = u"set s=\"a\nb\"\ncall f()\n";
    Click(ui.run);
    QCOMPARE(ToQString(platform->clipboard),
             ToQString(u"set s = \"a\nb\"\r\ncall f()\r\n" + Block()));
    // Overwritten first, so that the text found afterwards can only come from the recover button.
    // The LF inside the string must have survived in the saved input too, not just in the
    // formatted result.
    platform->clipboard = u"something else";
    Click(ui.recover);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("set s=\"a\nb\"\r\ncall f()\r\n"));
  }

  void aResultWhoseCodeWouldChangeIsNotCopied_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("status");
    QTest::newRow("English") << "English"
                             << "Not copied: the code at line 2 would change";
    QTest::newRow("German") << "German"
                            << "Nicht kopiert: Code in Zeile 2 würde sich ändern";
  }
  void aResultWhoseCodeWouldChangeIsNotCopied() {
    QFETCH(QString, language);
    QFETCH(QString, status);
    MakeWindow(kovrel::FromQString(language));
    platform->clipboard = u"first";
    Click(ui.run);
    // The text alone could not tell an untouched clipboard from one rewritten with the same words,
    // so the number of writes is compared as well.
    const int writes = platform->writes;

    // Stands in for a formatter that damages code: it turns the call of g into one of h after
    // formatting and before the result is checked. The call is on the second line of the input,
    // which is the line the status names.
    Form1->SetAfterFormat([](std::string& output) { output.replace(output.find("g("), 1, "h"); });
    platform->clipboard = u"call f()\ncall g()";
    Click(ui.run);
    QCOMPARE(platform->writes, writes);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("call f()\ncall g()"));
    QCOMPARE(Form1->StatusText(), status);
    QVERIFY(ui.run->isEnabled());
    QCOMPARE(ui.progress->value(), 0);
    // The last input that went through is still the one to recover.
    Click(ui.recover);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("first\r\n"));
  }

  // Two runs within one interval must lead to a single tick, counted from the first run.
  void creditLineReturnsTwoSecondsAfterTheFirstOfTwoRuns() {
    QSignalSpy ticks(ui.timer, &QTimer::timeout);
    Click(ui.run);
    QTest::qWait(700);  // the gap between the two runs is what is tested
    // Had the second run restarted the timer, the full interval would be ahead again and
    // remainingTime would be greater than this value.
    const int left = ui.timer->remainingTime();
    Click(ui.run);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    // The second run does not restart the interval: on the timer's own
    // clock, less time is left than before it.
    QVERIFY(ui.timer->remainingTime() <= left);
    // Waits for the signal, with 5000 ms as the upper limit, so the test takes no longer than the
    // timer does.
    QVERIFY(ticks.wait(5000));
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Coded by Morvane"));
    QVERIFY(!ui.timer->isActive());
  }

  // Calls the timeout handler directly, so nothing has to be waited for. A result text gives way
  // to the credit line, while an error text stays; the timer stops in both cases.
  void tickReplacesOnlyDoneAndRestoredTexts() {
    Click(ui.run);
    Form1->StatusTimeout();
    QCOMPARE(Form1->StatusText(), QStringLiteral("Coded by Morvane"));
    QVERIFY(!ui.timer->isActive());

    platform->readFails = true;
    Click(ui.run);
    const QString failed = Form1->StatusText();
    // Started by hand, so that the last check shows the handler stopping it even when it leaves
    // the text alone.
    ui.timer->start();
    Form1->StatusTimeout();
    QCOMPARE(Form1->StatusText(), failed);
    QVERIFY(!ui.timer->isActive());
  }

  // The input kept for recovering is replaced only by a run that gets its result onto the
  // clipboard. "second" is read but its write fails, and the run after that cannot even read, so
  // "first" is still what comes back. The run button must be usable after each failure, since
  // trying again is what the message asks for.
  void clipboardTroubleChangesNothing() {
    platform->clipboard = u"first";
    Click(ui.run);

    platform->clipboard = u"second";
    platform->writeFails = true;
    Click(ui.run);
    QCOMPARE(Form1->StatusText(),
             QStringLiteral("Could not write the clipboard, please try again"));
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("second"));
    QVERIFY(ui.run->isEnabled());

    platform->writeFails = false;
    platform->readFails = true;
    Click(ui.run);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Could not read the clipboard, please try again"));
    QVERIFY(ui.run->isEnabled());

    platform->readFails = false;
    Click(ui.recover);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("first\r\n"));
  }

  void anImageOnTheClipboardStays_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("status");
    QTest::newRow("English") << "English"
                             << "Nothing to format";
    QTest::newRow("German") << "German"
                            << "Nichts zu formatieren";
  }
  void anImageOnTheClipboardStays() {
    QFETCH(QString, language);
    QFETCH(QString, status);
    MakeWindow(kovrel::FromQString(language));
    platform->clipboard = u"first";
    Click(ui.run);
    const int writes = platform->writes;
    // No text but other data, which is how the fake platform presents an image. Unlike a clipboard
    // that is simply empty, it must not be overwritten with a signature block.
    platform->clipboard.clear();
    platform->otherData = true;
    Click(ui.run);
    QCOMPARE(platform->writes, writes);
    QCOMPARE(Form1->StatusText(), status);
    QVERIFY(ui.run->isEnabled());
    Click(ui.recover);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("first\r\n"));
  }

  void languageChoosesEveryText_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QString>("hint1");
    QTest::newRow("German")
        << "German"
        << QStringList{"Einfügen + Einrücken + Kopieren",
                       "Arbeite...",
                       "Fertig!",
                       "Alter Code ist in der Zwischenablage!",
                       "Leerzeichen formatieren",
                       "Inklusive Klammern",
                       "Inklusive Kommata",
                       "Original Code wieder- herstellen"}
        << "Diese Option ändert\rset x=   5+3    *(a*B)\rin\rset x = 5 + 3 * (a * B)";
    // Only the exact name "German" selects the German texts. "Germanic" shows that a common
    // beginning is not enough, and an unknown or empty name falls back to English.
    for (const char* other : {"English", "French", "Germanic", ""}) {
      QTest::newRow(other)
          << other << QStringList{"Paste + Align + Copy",
                                  "Working...",
                                  "Done!",
                                  "Recovered old code to clipboard",
                                  "Format Spaces",
                                  "Include Brackets",
                                  "Include Comma",
                                  "Recover Original Code"}
          << "This option changes\rset x=   5+3    *(a*B)\rto\rset x = 5 + 3 * (a * B)";
    }
  }
  void languageChoosesEveryText() {
    QFETCH(QString, language);
    QFETCH(QStringList, texts);
    QFETCH(QString, hint1);
    MakeWindow(kovrel::FromQString(language));
    // In the order of the texts column: captions come from the widgets, the three status texts
    // from the window, as those are not on show yet.
    const QStringList shown{ui.run->text(),
                            ToQString(Form1->ShownTexts().working),
                            ToQString(Form1->ShownTexts().done),
                            ToQString(Form1->ShownTexts().restored),
                            ui.spaces->text(),
                            ui.brackets->text(),
                            ui.comma->text(),
                            ui.recover->text()};
    QCOMPARE(shown, texts);
    QCOMPARE(ToQString(Form1->ShownTexts().spacesHint), hint1);
    // The credit line is the same in every language.
    QCOMPARE(Form1->StatusText(), QStringLiteral("Coded by Morvane"));
  }

  // The tooltips show the four lines; the two examples, which show spacing,
  // in the fixed-width font, every blank kept.
  void tooltipsSetTheExamplesInTheFixedFont() {
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (QCheckBox* box : {ui.spaces, ui.brackets, ui.comma}) {
      QTextDocument shown;
      // Laid out by a QTextDocument, so the test judges what the tooltip would show and not how
      // its HTML is written.
      shown.setHtml(box->toolTip());
      // Qt keeps a forced break inside a paragraph as U+2028, so both forms count as the end of a
      // line.
      const QStringList lines =
          shown.toPlainText().split(QRegularExpression(QStringLiteral("[\n\u2028]")));
      QCOMPARE(lines.size(), 4);
      const Text& hint = box == ui.spaces     ? Form1->ShownTexts().spacesHint
                         : box == ui.brackets ? Form1->ShownTexts().bracketsHint
                                              : Form1->ShownTexts().commaHint;
      // The hints separate their lines by CR. Comparing whole texts also shows whether runs of
      // blanks, as in "x=   5+3", were collapsed.
      QCOMPARE(lines.join(u'\r'), ToQString(hint));
      for (QTextBlock block = shown.begin(); block.isValid(); block = block.next()) {
        for (auto fragment = block.begin(); !fragment.atEnd(); ++fragment) {
          const QString text = fragment.fragment().text();
          const bool example = lines.indexOf(text) % 2 == 1;
          const QStringList families =
              fragment.fragment().charFormat().fontFamilies().toStringList();
          QCOMPARE(families.contains(fixed), example);
        }
      }
    }
  }

  // No caption, and no status text, is wider than the room its control
  // gives it, in either language and at any scale: controls grow where the
  // fonts at hand need it, never below their designed size, and nothing
  // overlaps.
  void textsFitTheirControls_data() {
    QTest::addColumn<QString>("language");
    QTest::newRow("English") << "English";
    QTest::newRow("German") << "German";
  }
  void textsFitTheirControls() {
    QFETCH(QString, language);
    MakeWindow(kovrel::FromQString(language));
    for (QCheckBox* box : {ui.spaces, ui.brackets, ui.comma}) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      // The style tells how much room is left beside the box itself, which differs between styles.
      const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= room.width(),
               qPrintable(box->text()));
    }
    for (QPushButton* button : {ui.run, ui.info}) {
      QStyleOptionButton option;
      option.initFrom(button);
      const QRect room =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= room.width(),
               qPrintable(button->text()));
      // The glyphs as drawn, centred on the line: the "i" with its dot.
      const QFontMetrics metrics = button->fontMetrics();
      // Centres the line in the room and goes down to the baseline. With a room of height 19
      // starting at 3, a line height of 15 and an ascent of 12, that is 3 + 2 + 12 = 17.
      // tightBoundingRect measures from the baseline, so its result has to be moved there.
      const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
      const QRect glyphs = metrics.tightBoundingRect(button->text()).translated(0, baseline);
      // One pixel of play at the top and the bottom.
      QVERIFY2(glyphs.top() >= room.top() - 1 && glyphs.bottom() <= room.bottom() + 1,
               qPrintable(button->text()));
    }
    const QRect room = ui.recover->CaptionRect();
    const QRect wrapped = ui.recover->fontMetrics().boundingRect(
        room, Qt::AlignCenter | Qt::TextWordWrap, ui.recover->text());
    QVERIFY(room.contains(wrapped));
    // Goes through every text the status line can be given, as the one on show now may be among
    // the shortest.
    for (const QString& status : Form1->StatusTexts()) {
      QVERIFY2(
          ui.status->fontMetrics().horizontalAdvance(status) <= ui.status->contentsRect().width(),
          qPrintable(status));
    }

    // Lower limits, not exact sizes: a wider font may enlarge a control, but none may fall below
    // its entry.
    const struct {
      QWidget* control;
      QSize designed;
    } sizes[] = {{Form1.get(), {300, 217}},    {ui.options, {153, 89}}, {ui.spaces, {137, 17}},
                 {ui.brackets, {113, 17}},     {ui.comma, {113, 17}},   {ui.runPanel, {241, 65}},
                 {ui.progress, {227, 18}},     {ui.info, {27, 25}},     {ui.run, {194, 25}},
                 {ui.recoverPanel, {113, 89}}, {ui.recover, {81, 57}}};
    for (const auto& [control, designed] : sizes) {
      QVERIFY2(control->width() >= designed.width() && control->height() >= designed.height(),
               qPrintable(control->objectName()));
      // The window has no parent whose area it would have to fit in.
      if (control == Form1.get()) continue;
      QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
               qPrintable(control->objectName()));
    }
    // QRect::right() and bottom() name the last pixel inside, so neighbours may touch: a button at
    // x 6 with width 194 ends at 199, and the next may start at 200.
    QVERIFY(ui.run->geometry().right() < ui.info->geometry().left());
    QVERIFY(ui.runPanel->geometry().bottom() < ui.options->geometry().top());
    QVERIFY(ui.options->geometry().right() < ui.recoverPanel->geometry().left());
    // The two panels stand side by side, so the one reaching further down decides.
    QVERIFY(std::max(ui.options->geometry().bottom(), ui.recoverPanel->geometry().bottom()) <
            ui.statusBar->geometry().top());
  }

  // Tab walks the controls in the designed order, whatever size they grew to.
  void tabOrderStays() {
    Click(ui.run);  // Button3 takes the focus once a run has ended
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1.get()));
    ui.spaces->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    // Five steps from the first control give six names. Each key goes to whatever has the focus by
    // then, so a control that swallowed Tab would show up twice.
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    // The extra parentheses keep the commas of the list from being taken for separators of the
    // macro's arguments.
    QCOMPARE(order, (QStringList{"spacesBox", "bracketsBox", "commaBox", "infoButton", "runButton",
                                 "recoverButton"}));
  }

  // Return and Enter run, whatever has the focus; the recover button is
  // pressed only by a click or by Space.
  void returnRuns() {
    platform->clipboard = u"if(a)then\ncall f()\nendif";
    ui.brackets->setFocus();
    QTest::keyClick(ui.brackets, Qt::Key_Return);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    QVERIFY(
        ToQString(platform->clipboard).startsWith(QStringLiteral("if (a) then\r\n    call f()")));

    // Recover clicked, a new script copied, Return: the new one is run.
    Click(ui.recover);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("if(a)then\r\ncall f()\r\nendif\r\n"));
    // The main key and the one on the number pad have different key codes. The status may still
    // read "Done!" from the round before, so it is the freshly filled clipboard that proves a run
    // took place.
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      platform->clipboard = u"loop\nexitwhen(x)\nendloop";
      ui.recover->setFocus();
      QTest::keyClick(ui.recover, key);
      QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
      QVERIFY(ToQString(platform->clipboard).startsWith(QStringLiteral("loop\r\n    exitwhen")));
    }
    // Space does press the focused button, and what it brings back is the input of the last run,
    // the loop.
    QTest::keyClick(ui.recover, Qt::Key_Space);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Recovered old code to clipboard"));
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("loop\r\nexitwhen(x)\r\nendloop\r\n"));

    // Even with the focus on the info button, Return starts a run and opens no box.
    ui.info->setFocus();
    QTest::keyClick(ui.info, Qt::Key_Return);
    QCOMPARE(platform->infoShown, 0);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
  }

  void infoBoxShowsNineLines() {
    Click(ui.info);
    QCOMPARE(platform->infoShown, 1);
    const QStringList lines = ToQString(platform->infoText).split(QStringLiteral("\r\n"));
    // The lines with index 2, 6 and 7 are counted but not compared.
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QStringLiteral("Kovrel  v3.2"));
    QCOMPARE(lines[1], QStringLiteral("by Morvane"));
    QCOMPARE(lines[3], QStringLiteral("Supports:"));
    QCOMPARE(lines[4], QStringLiteral("   vJass Syntax"));
    QCOMPARE(lines[5], QStringLiteral("   Zinc Syntax"));
    QCOMPARE(lines[8],
             QStringLiteral("Found bugs? Contact me at ") + ToQString(kovrel::SiteAddress));
  }

  // A larger window moves only the status bar, which stays at the bottom over the full width; the
  // other controls keep their place and size.
  void layoutKeepsItsPlacesWhenResized() {
    const QRect button1 = ui.run->geometry();
    const QRect panel3 = ui.recoverPanel->geometry();
    const int statusHeight = ui.statusBar->height();
    QCOMPARE(ui.statusBar->geometry(),
             QRect(0, Form1->height() - statusHeight, Form1->width(), statusHeight));
    Form1->resize(Form1->width() + 120, Form1->height() + 83);
    // The new layout may arrive with a later event, so the comparison is repeated until it holds
    // or time runs out.
    QTRY_COMPARE(ui.statusBar->geometry(),
                 QRect(0, Form1->height() - statusHeight, Form1->width(), statusHeight));
    QCOMPARE(ui.run->geometry(), button1);
    QCOMPARE(ui.recoverPanel->geometry(), panel3);
    // The label has to exist with its text, but is never shown.
    QVERIFY(!ui.apostrophe->isVisible());
    QCOMPARE(ui.apostrophe->text(), QStringLiteral("'"));
  }

  // With the font the layout is drawn for (or one with its metrics), the
  // English window has the designed geometry.
  void designedGeometryWithTheDesignedFont() {
    // QFontInfo gives the font really in use, whereas QFont would only repeat the family that was
    // asked for.
    if (QFontInfo(Form1->font()).family() != QStringLiteral("Tahoma"))
      QSKIP("no font with Tahoma's metrics here (Debian: fonts-wine)");
    QCOMPARE(Form1->size(), QSize(300, 217));
    QCOMPARE(ui.run->geometry(), QRect(6, 8, 194, 25));
    QCOMPARE(ui.recoverPanel->geometry(), QRect(179, 90, 113, 89));
    // 196 + 21 is 217, so the bar ends exactly at the bottom of the window.
    QCOMPARE(ui.statusBar->geometry(), QRect(0, 196, 300, 21));
  }
};

// Supplies main with a QApplication. The moc output is included below it because the Q_OBJECT
// class is defined in a source file and not in a header.
QTEST_MAIN(Form1Test)
#include "form1_test.moc"
