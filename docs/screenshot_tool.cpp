// Saves a picture of the first window that appears on the X display, for the
// README: waits (with a deadline) until something is drawn on the screen and
// stays the same, then crops to it.

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QPixmap>
#include <QScreen>
#include <QThread>
#include <cstdio>

namespace {

QRect DrawnArea(const QImage& image) {
  const QRgb background = image.pixel(image.width() - 1, image.height() - 1);
  QRect area;
  for (int y = 0; y < image.height(); ++y) {
    for (int x = 0; x < image.width(); ++x) {
      if (image.pixel(x, y) != background) area |= QRect(x, y, 1, 1);
    }
  }
  return area;
}

}  // namespace

int main(int argc, char** argv) {
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fputs("usage: kovrel_screenshot OUTPUT.png\n", stderr);
    return 2;
  }
  QElapsedTimer clock;
  clock.start();
  QImage previous;
  while (clock.elapsed() < 30000) {
    application.processEvents();
    const QImage shot = QGuiApplication::primaryScreen()->grabWindow(0).toImage();
    const QRect area = DrawnArea(shot);
    if (area.width() > 100 && area.height() > 100) {
      const QImage cropped = shot.copy(area);
      if (cropped == previous) return cropped.save(QString::fromLocal8Bit(argv[1])) ? 0 : 1;
      previous = cropped;
    }
    QThread::msleep(200);
  }
  std::fputs("kovrel_screenshot: no window appeared within 30 seconds\n", stderr);
  return 1;
}
