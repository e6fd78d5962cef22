// The window on a map-sized script: time from the press of the run button to
// the result on the clipboard, and how often the progress bar repainted.
// Runs on Qt's offscreen platform with its in-process clipboard.

#include <QApplication>
#include <QClipboard>
#include <QElapsedTimer>
#include <QTest>
#include <cstdio>

#include "form1.h"
#include "qt_platform.h"
#include "qt_text.h"
#include "script_generator.h"

namespace {

// Counts the paint events of the widget it watches.
struct RepaintCounter : QObject {
  int paints = 0;
  bool eventFilter(QObject*, QEvent* event) override {
    paints += event->type() == QEvent::Paint ? 1 : 0;
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication application(argc, argv);
  const int wanted = 110000;
  std::string script = kovrel::bench::MakeScript(8 << 20, false);
  size_t cut = 0;
  for (int lines = 0; lines < wanted && cut != std::string::npos; ++lines)
    cut = script.find('\n', cut + 1);
  script.resize(cut + 1);

  kovrel::QtPlatform platform;
  kovrel::TForm1 Form1(platform);
  auto* progressBar = Form1.findChild<QProgressBar*>(QStringLiteral("progressBar"));
  auto* runButton = Form1.findChild<QPushButton*>(QStringLiteral("runButton"));
  Form1.show();
  if (!QTest::qWaitForWindowExposed(&Form1)) return 1;

  // The first press writes every buffer into fresh memory; the later ones
  // find memory the process already has. Both are shown.
  double first = 0;
  double best = 1e30;
  int paints = 0;
  for (int run = 0; run < 3; ++run) {
    QApplication::clipboard()->setText(QString::fromUtf8(script));
    RepaintCounter counter;
    progressBar->setValue(0);
    QApplication::processEvents();
    progressBar->installEventFilter(&counter);
    QElapsedTimer clock;
    clock.start();
    QTest::mouseClick(runButton, Qt::LeftButton);
    const double seconds = static_cast<double>(clock.nsecsElapsed()) / 1e9;
    progressBar->removeEventFilter(&counter);
    if (!QApplication::clipboard()->text().contains(QStringLiteral("Morvane's Kovrel"))) return 1;
    if (run == 0) first = seconds;
    best = std::min(best, seconds);
    paints = std::max(paints, counter.paints);
  }
  std::printf(
      "window: %d lines (%.1f MB) from button press to clipboard in %.3f s (best of three; "
      "the first press %.3f s), progress bar repainted %d times\n",
      wanted, static_cast<double>(script.size()) / (1 << 20), best, first, paints);
  return 0;
}
