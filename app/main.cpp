#include <QApplication>
#include <cstdio>
#include <cstdlib>

#include "form1.h"
#include "qt_platform.h"

namespace {

// Qt aborts with a long message when it finds no display; say it in one line.
bool HasDesktop() {
#if defined(__linux__) || defined(__unix__)
  auto set = [](const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
  };
  return set("DISPLAY") || set("WAYLAND_DISPLAY") || set("QT_QPA_PLATFORM");
#else
  return true;
#endif
}

}  // namespace

int main(int argc, char** argv) {
  if (!HasDesktop()) {
    std::fputs(
        "kovrel: no desktop session found (DISPLAY is not set); start it from a desktop, "
        "or under a virtual one with: xvfb-run -a make run\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  kovrel::QtPlatform platform;
  kovrel::TForm1 Form1(platform);
  Form1.show();
  return application.exec();
}
