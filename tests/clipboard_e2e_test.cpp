// The window with the real platform under Xvfb, against the real X clipboard:
// xclip puts a script on the clipboard, Button1 is clicked, xclip reads the
// result back, and it must equal kovrel-format's output.

#include <QApplication>
#include <QClipboard>
#include <QFile>
#include <QProcess>
#include <QSignalSpy>
#include <QTest>

#include "form1.h"
#include "qt_platform.h"
#include "qt_text.h"

namespace {

// Runs a program, spinning the event loop meanwhile: while we own the
// clipboard, a reader only gets its answer from our event loop.
QByteArray RunAndRead(const QString& program, const QStringList& args, const QByteArray& input) {
  QProcess process;
  QSignalSpy finished(&process, &QProcess::finished);
  process.start(program, args);
  if (!process.waitForStarted(10000)) return "<failed to start " + program.toUtf8() + ">";
  process.write(input);
  process.closeWriteChannel();
  if (process.state() != QProcess::NotRunning && !finished.wait(20000)) {
    process.kill();
    return "<timed out: " + program.toUtf8() + ">";
  }
  return process.readAllStandardOutput();
}

QByteArray ReadClipboardWithXclip() {
  return RunAndRead(QStringLiteral("xclip"), {"-selection", "clipboard", "-o"}, {});
}

}  // namespace

class ClipboardEndToEnd : public QObject {
  Q_OBJECT

 private slots:
  void runAndRecoverOnTheRealClipboard() {
    QFile file(QStringLiteral(KOVREL_TEST_DATA "/arena.j"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray script = file.readAll();

    kovrel::QtPlatform platform;
    kovrel::TForm1 Form1(platform);
    Form1.show();
    QVERIFY(QTest::qWaitForWindowExposed(&Form1));

    // Put the script on the clipboard from outside; xclip keeps serving it.
    QProcess xclip;
    xclip.start(QStringLiteral("xclip"), {"-selection", "clipboard", "-i"});
    QVERIFY(xclip.waitForStarted(10000));
    xclip.write(script);
    xclip.closeWriteChannel();
    QTRY_COMPARE_WITH_TIMEOUT(QApplication::clipboard()->text().toUtf8(), script, 20000);

    QTest::mouseClick(Form1.findChild<QPushButton*>(QStringLiteral("runButton")), Qt::LeftButton);
    QCOMPARE(Form1.StatusText(), kovrel::ToQString(Form1.ShownTexts().done));

    const QByteArray expected =
        RunAndRead(QStringLiteral(KOVREL_FORMAT), {"--style=classic", "--eol=crlf"}, script);
    QVERIFY(expected.contains("//Code indented using Morvane's Kovrel"));
    QCOMPARE(ReadClipboardWithXclip(), expected);

    QTest::mouseClick(Form1.findChild<QPushButton*>(QStringLiteral("recoverButton")),
                      Qt::LeftButton);
    QByteArray input = script;
    input.replace("\r\n", "\n").replace('\n', "\r\n");
    if (!input.endsWith("\r\n")) input += "\r\n";
    QCOMPARE(ReadClipboardWithXclip(), input);
    xclip.waitForFinished(5000);
  }
};

QTEST_MAIN(ClipboardEndToEnd)
#include "clipboard_e2e_test.moc"
