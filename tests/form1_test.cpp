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

const Text kSignature = u"//Code indented using Morvane's Kovrel";

Text Block() {
  return u"\r\n\r\n" + kSignature + u"\r\n//Download the newest version and report bugs at " +
         kovrel::SiteAddress + u"\r\n";
}

}  // namespace

class Form1Test : public QObject {
  Q_OBJECT

 private:
  std::unique_ptr<FakePlatform> platform;
  std::unique_ptr<TForm1> Form1;

  void MakeWindow(const Text& language) {
    Form1.reset();
    platform = std::make_unique<FakePlatform>();
    platform->language = language;
    Form1 = std::make_unique<TForm1>(*platform);
    Form1->show();
    QVERIFY(QTest::qWaitForWindowExposed(Form1.get()));
  }

  void Click(QAbstractButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

 private slots:
  void init() { MakeWindow(u"English"); }
  void cleanup() {
    Form1.reset();
    platform.reset();
  }

  void runFormatsTheClipboard() {
    platform->clipboard =
        u"function f takes nothing returns nothing\nif(a==b)then\ncall g()\nendif\nendfunction";
    QVERIFY(!Form1->Button3->isEnabled());
    Click(Form1->Button1);
    QCOMPARE(ToQString(platform->clipboard),
             ToQString(u"function f takes nothing returns nothing\r\n    if (a == b) then\r\n"
                       u"        call g()\r\n    endif\r\nendfunction\r\n" +
                       Block()));
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    QCOMPARE(Form1->ProgressBar1->value(), 100);
    QVERIFY(Form1->Button1->isEnabled());
    QVERIFY(Form1->Button3->isEnabled());
    QVERIFY(Form1->Timer1->isActive());
    QCOMPARE(Form1->windowTitle(), QStringLiteral("Kovrel"));
  }

  void emptyClipboardGivesTheSignatureBlock() {
    platform->clipboard.clear();
    Click(Form1->Button1);
    QCOMPARE(ToQString(platform->clipboard), ToQString(Block()));
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    QCOMPARE(Form1->ProgressBar1->value(), 0);
    QVERIFY(Form1->Button3->isEnabled());
  }

  void progressBarRepaintsOnlyWhenItsValueChanges() {
    Text script;
    for (int i = 0; i < 5000; ++i) script += u"set x=x+1\n";
    platform->clipboard = script;
    kovrel::test::PaintCounter counter;
    Form1->ProgressBar1->installEventFilter(&counter);
    Click(Form1->Button1);
    QCOMPARE(Form1->ProgressBar1->value(), 100);
    QVERIFY2(counter.paints <= 101, qPrintable(QString::number(counter.paints)));
    QVERIFY(counter.paints > 0);
  }

  void formatSpacesGreysOutTheOtherOptionsWithoutClearingThem() {
    Click(Form1->CheckBox2);
    Click(Form1->CheckBox1);
    QVERIFY(!Form1->CheckBox1->isChecked());
    QVERIFY(!Form1->CheckBox2->isEnabled());
    QVERIFY(!Form1->CheckBox3->isEnabled());
    QVERIFY(Form1->CheckBox2->isChecked());
    QVERIFY(Form1->CheckBox3->isChecked());
    Click(Form1->CheckBox1);
    QVERIFY(Form1->CheckBox2->isEnabled());
    QVERIFY(Form1->CheckBox3->isEnabled());
  }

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
      Click(box == u'1' ? Form1->CheckBox1 : box == u'2' ? Form1->CheckBox2 : Form1->CheckBox3);
    }
    platform->clipboard = u"call f(a,b*(c+1))";
    Click(Form1->Button1);
    QCOMPARE(ToQString(platform->clipboard).section(QStringLiteral("\r\n"), 0, 0), expected);
  }

  void recoverPutsTheLastInputBackEveryTime() {
    platform->clipboard = u"a\rb\nc";
    Click(Form1->Button1);
    platform->clipboard = u"something else";
    Click(Form1->Button3);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("a\r\nb\r\nc\r\n"));
    QCOMPARE(Form1->StatusText(), QStringLiteral("Recovered old code to clipboard"));
    platform->clipboard = u"again";
    Click(Form1->Button3);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("a\r\nb\r\nc\r\n"));
  }

  void lineBreaksInsideStringsComeBackAsTheyCame() {
    // An LF inside a string in an LF script; every other break becomes CR LF.
    platform->clipboard = u"set s=\"a\nb\"\ncall f()\n";
    Click(Form1->Button1);
    QCOMPARE(ToQString(platform->clipboard),
             ToQString(u"set s = \"a\nb\"\r\ncall f()\r\n" + Block()));
    platform->clipboard = u"something else";
    Click(Form1->Button3);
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
    Click(Form1->Button1);
    const int writes = platform->writes;

    Form1->State().afterFormat = [](Text& output) { output.replace(output.find(u"g("), 1, u"h"); };
    platform->clipboard = u"call f()\ncall g()";
    Click(Form1->Button1);
    QCOMPARE(platform->writes, writes);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("call f()\ncall g()"));
    QCOMPARE(Form1->StatusText(), status);
    QVERIFY(Form1->Button1->isEnabled());
    QCOMPARE(Form1->ProgressBar1->value(), 0);
    // The last input that went through is still the one to recover.
    Click(Form1->Button3);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("first\r\n"));
  }

  void creditLineReturnsTwoSecondsAfterTheFirstOfTwoRuns() {
    QSignalSpy ticks(Form1->Timer1, &QTimer::timeout);
    Click(Form1->Button1);
    QTest::qWait(700);  // the gap between the two runs is what is tested
    const int left = Form1->Timer1->remainingTime();
    Click(Form1->Button1);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    // The second run does not restart the interval: on the timer's own
    // clock, less time is left than before it.
    QVERIFY(Form1->Timer1->remainingTime() <= left);
    QVERIFY(ticks.wait(5000));
    QCOMPARE(ticks.count(), 1);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Coded by Morvane"));
    QVERIFY(!Form1->Timer1->isActive());
  }

  void tickReplacesOnlyDoneAndRestoredTexts() {
    Click(Form1->Button1);
    Form1->Timer1Timer();
    QCOMPARE(Form1->StatusText(), QStringLiteral("Coded by Morvane"));
    QVERIFY(!Form1->Timer1->isActive());

    platform->readFails = true;
    Click(Form1->Button1);
    const QString failed = Form1->StatusText();
    Form1->Timer1->start();
    Form1->Timer1Timer();
    QCOMPARE(Form1->StatusText(), failed);
    QVERIFY(!Form1->Timer1->isActive());
  }

  void clipboardTroubleChangesNothing() {
    platform->clipboard = u"first";
    Click(Form1->Button1);

    platform->clipboard = u"second";
    platform->writeFails = true;
    Click(Form1->Button1);
    QCOMPARE(Form1->StatusText(),
             QStringLiteral("Could not write the clipboard, please try again"));
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("second"));
    QVERIFY(Form1->Button1->isEnabled());

    platform->writeFails = false;
    platform->readFails = true;
    Click(Form1->Button1);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Could not read the clipboard, please try again"));
    QVERIFY(Form1->Button1->isEnabled());

    platform->readFails = false;
    Click(Form1->Button3);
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
    Click(Form1->Button1);
    const int writes = platform->writes;
    platform->clipboard.clear();
    platform->otherData = true;
    Click(Form1->Button1);
    QCOMPARE(platform->writes, writes);
    QCOMPARE(Form1->StatusText(), status);
    QVERIFY(Form1->Button1->isEnabled());
    Click(Form1->Button3);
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
    const QStringList shown{Form1->Button1->text(),   Form1->WorkingText,
                            Form1->DoneText,          Form1->RestoredText,
                            Form1->CheckBox1->text(), Form1->CheckBox2->text(),
                            Form1->CheckBox3->text(), Form1->Button3->text()};
    QCOMPARE(shown, texts);
    QCOMPARE(ToQString(Form1->CheckBox1Hint), hint1);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Coded by Morvane"));
  }

  // The tooltips show the four lines; the two examples, which show spacing,
  // in the fixed-width font, every blank kept.
  void tooltipsSetTheExamplesInTheFixedFont() {
    const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
    for (QCheckBox* box : {Form1->CheckBox1, Form1->CheckBox2, Form1->CheckBox3}) {
      QTextDocument shown;
      shown.setHtml(box->toolTip());
      const QStringList lines =
          shown.toPlainText().split(QRegularExpression(QStringLiteral("[\n\u2028]")));
      QCOMPARE(lines.size(), 4);
      const Text& hint = box == Form1->CheckBox1   ? Form1->CheckBox1Hint
                         : box == Form1->CheckBox2 ? Form1->CheckBox2Hint
                                                   : Form1->CheckBox3Hint;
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
    for (QCheckBox* box : {Form1->CheckBox1, Form1->CheckBox2, Form1->CheckBox3}) {
      QStyleOptionButton option;
      option.initFrom(box);
      option.text = box->text();
      const QRect room = box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
      QVERIFY2(box->fontMetrics().horizontalAdvance(box->text()) <= room.width(),
               qPrintable(box->text()));
    }
    for (QPushButton* button : {Form1->Button1, Form1->Button2}) {
      QStyleOptionButton option;
      option.initFrom(button);
      const QRect room =
          button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
      QVERIFY2(button->fontMetrics().horizontalAdvance(button->text()) <= room.width(),
               qPrintable(button->text()));
      // The glyphs as drawn, centred on the line: the "i" with its dot.
      const QFontMetrics metrics = button->fontMetrics();
      const int baseline = room.top() + (room.height() - metrics.height()) / 2 + metrics.ascent();
      const QRect glyphs = metrics.tightBoundingRect(button->text()).translated(0, baseline);
      QVERIFY2(glyphs.top() >= room.top() - 1 && glyphs.bottom() <= room.bottom() + 1,
               qPrintable(button->text()));
    }
    const QRect room = Form1->Button3->CaptionRect();
    const QRect wrapped = Form1->Button3->fontMetrics().boundingRect(
        room, Qt::AlignCenter | Qt::TextWordWrap, Form1->Button3->text());
    QVERIFY(room.contains(wrapped));
    for (const QString& status : Form1->StatusTexts()) {
      QVERIFY2(Form1->StatusPanel->fontMetrics().horizontalAdvance(status) <=
                   Form1->StatusPanel->contentsRect().width(),
               qPrintable(status));
    }

    const struct {
      QWidget* control;
      QSize designed;
    } sizes[] = {{Form1.get(), {300, 217}},        {Form1->Panel1, {153, 89}},
                 {Form1->CheckBox1, {137, 17}},    {Form1->CheckBox2, {113, 17}},
                 {Form1->CheckBox3, {113, 17}},    {Form1->Panel2, {241, 65}},
                 {Form1->ProgressBar1, {227, 18}}, {Form1->Button2, {27, 25}},
                 {Form1->Button1, {194, 25}},      {Form1->Panel3, {113, 89}},
                 {Form1->Button3, {81, 57}}};
    for (const auto& [control, designed] : sizes) {
      QVERIFY2(control->width() >= designed.width() && control->height() >= designed.height(),
               qPrintable(control->objectName()));
      if (control == Form1.get()) continue;
      QVERIFY2(control->parentWidget()->rect().contains(control->geometry()),
               qPrintable(control->objectName()));
    }
    QVERIFY(Form1->Button1->geometry().right() < Form1->Button2->geometry().left());
    QVERIFY(Form1->Panel2->geometry().bottom() < Form1->Panel1->geometry().top());
    QVERIFY(Form1->Panel1->geometry().right() < Form1->Panel3->geometry().left());
    QVERIFY(std::max(Form1->Panel1->geometry().bottom(), Form1->Panel3->geometry().bottom()) <
            Form1->StatusBar1->geometry().top());
  }

  // Tab walks the controls in the designed order, whatever size they grew to.
  void tabOrderStays() {
    Click(Form1->Button1);  // Button3 takes the focus once a run has ended
    Form1->activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(Form1.get()));
    Form1->CheckBox1->setFocus();
    QStringList order{QApplication::focusWidget()->objectName()};
    for (int i = 0; i < 5; ++i) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      order << QApplication::focusWidget()->objectName();
    }
    QCOMPARE(order,
             (QStringList{"CheckBox1", "CheckBox2", "CheckBox3", "Button2", "Button1", "Button3"}));
  }

  // Return and Enter run, whatever has the focus; the recover button is
  // pressed only by a click or by Space.
  void returnRuns() {
    platform->clipboard = u"if(a)then\ncall f()\nendif";
    Form1->CheckBox2->setFocus();
    QTest::keyClick(Form1->CheckBox2, Qt::Key_Return);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
    QVERIFY(
        ToQString(platform->clipboard).startsWith(QStringLiteral("if (a) then\r\n    call f()")));

    // Recover clicked, a new script copied, Return: the new one is run.
    Click(Form1->Button3);
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("if(a)then\r\ncall f()\r\nendif\r\n"));
    for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter}) {
      platform->clipboard = u"loop\nexitwhen(x)\nendloop";
      Form1->Button3->setFocus();
      QTest::keyClick(Form1->Button3, key);
      QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
      QVERIFY(ToQString(platform->clipboard).startsWith(QStringLiteral("loop\r\n    exitwhen")));
    }
    QTest::keyClick(Form1->Button3, Qt::Key_Space);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Recovered old code to clipboard"));
    QCOMPARE(ToQString(platform->clipboard), QStringLiteral("loop\r\nexitwhen(x)\r\nendloop\r\n"));

    Form1->Button2->setFocus();
    QTest::keyClick(Form1->Button2, Qt::Key_Return);
    QCOMPARE(platform->infoShown, 0);
    QCOMPARE(Form1->StatusText(), QStringLiteral("Done!"));
  }

  void infoBoxShowsNineLines() {
    Click(Form1->Button2);
    QCOMPARE(platform->infoShown, 1);
    const QStringList lines = ToQString(platform->infoText).split(QStringLiteral("\r\n"));
    QCOMPARE(lines.size(), 9);
    QCOMPARE(lines[0], QStringLiteral("Kovrel  v3.2"));
    QCOMPARE(lines[1], QStringLiteral("by Morvane"));
    QCOMPARE(lines[3], QStringLiteral("Supports:"));
    QCOMPARE(lines[4], QStringLiteral("   vJass Syntax"));
    QCOMPARE(lines[5], QStringLiteral("   Zinc Syntax"));
    QCOMPARE(lines[8],
             QStringLiteral("Found bugs? Contact me at ") + ToQString(kovrel::SiteAddress));
  }

  void layoutKeepsItsPlacesWhenResized() {
    const QRect button1 = Form1->Button1->geometry();
    const QRect panel3 = Form1->Panel3->geometry();
    const int statusHeight = Form1->StatusBar1->height();
    QCOMPARE(Form1->StatusBar1->geometry(),
             QRect(0, Form1->height() - statusHeight, Form1->width(), statusHeight));
    Form1->resize(Form1->width() + 120, Form1->height() + 83);
    QTRY_COMPARE(Form1->StatusBar1->geometry(),
                 QRect(0, Form1->height() - statusHeight, Form1->width(), statusHeight));
    QCOMPARE(Form1->Button1->geometry(), button1);
    QCOMPARE(Form1->Panel3->geometry(), panel3);
    QVERIFY(!Form1->Label1->isVisible());
    QCOMPARE(Form1->Label1->text(), QStringLiteral("'"));
  }

  // With the font the layout is drawn for (or one with its metrics), the
  // English window has the designed geometry.
  void designedGeometryWithTheDesignedFont() {
    if (QFontInfo(Form1->font()).family() != QStringLiteral("Tahoma"))
      QSKIP("no font with Tahoma's metrics here (Debian: fonts-wine)");
    QCOMPARE(Form1->size(), QSize(300, 217));
    QCOMPARE(Form1->Button1->geometry(), QRect(6, 8, 194, 25));
    QCOMPARE(Form1->Panel3->geometry(), QRect(179, 90, 113, 89));
    QCOMPARE(Form1->StatusBar1->geometry(), QRect(0, 196, 300, 21));
  }
};

QTEST_MAIN(Form1Test)
#include "form1_test.moc"
