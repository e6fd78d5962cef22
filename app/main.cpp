#include <QApplication>
#include <QCommandLineParser>
#include <QCoreApplication>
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

QStringList Arguments(int argc, char** argv) {
  QStringList arguments;
  for (int i = 0; i < argc; ++i) arguments << QString::fromLocal8Bit(argv[i]);
  return arguments;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication::setApplicationName(QStringLiteral("kovrel"));
  QCoreApplication::setApplicationVersion(QStringLiteral(KOVREL_VERSION));
  // --help and --version answer without a desktop, so the options are read
  // before the application, which needs one, is made. Qt's own options
  // (-platform, -style, ...) go on to it.
  QCommandLineParser parser;
  parser.setApplicationDescription(QStringLiteral(
      "Re-indents and tidies the JASS, vJass or Zinc script on the clipboard: copy a\n"
      "script, press \"Paste + Align + Copy\", paste the result. The command-line\n"
      "formatter on the same engine is kovrel-format."));
  const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                QStringLiteral("Show this help and exit."));
  const QCommandLineOption version({QStringLiteral("v"), QStringLiteral("version")},
                                   QStringLiteral("Show the version and exit."));
  parser.addOption(help);
  parser.addOption(version);
  parser.setOptionsAfterPositionalArgumentsMode(QCommandLineParser::ParseAsOptions);
  const QStringList qtOptions = {
      QStringLiteral("platform"),     QStringLiteral("platformpluginpath"),
      QStringLiteral("platformtheme"), QStringLiteral("plugin"),
      QStringLiteral("qwindowgeometry"), QStringLiteral("qwindowtitle"),
      QStringLiteral("qwindowicon"),  QStringLiteral("style"),
      QStringLiteral("stylesheet"),   QStringLiteral("widgetcount"),
      QStringLiteral("reverse"),      QStringLiteral("display")};
  for (const QString& name : qtOptions) {
    const bool takesValue = name != QStringLiteral("widgetcount") && name != QStringLiteral("reverse");
    QCommandLineOption option(name, QString(), takesValue ? QStringLiteral("value") : QString());
    option.setFlags(QCommandLineOption::HiddenFromHelp);
    parser.addOption(option);
  }
  parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
  if (!parser.parse(Arguments(argc, argv))) {
    std::fprintf(stderr, "kovrel: %s\nTry 'kovrel --help'.\n", qPrintable(parser.errorText()));
    return 2;
  }
  if (parser.isSet(help)) {
    // Without an application object the parser cannot name the program.
    QString text = parser.helpText();
    text.replace(QStringLiteral("<executable_name>"), QStringLiteral("kovrel"));
    std::fputs(qPrintable(text), stdout);
    return 0;
  }
  if (parser.isSet(version)) {
    std::printf("kovrel %s\nLicensed under the MIT licence.\n", KOVREL_VERSION);
    return 0;
  }
  if (!parser.positionalArguments().isEmpty()) {
    std::fprintf(stderr,
                 "kovrel: it takes no files; it formats the clipboard (for files: kovrel-format)\n");
    return 2;
  }
  if (!HasDesktop()) {
    std::fputs(
        "kovrel: no desktop session found (DISPLAY is not set); start it from a desktop, "
        "or under a virtual one with: xvfb-run -a kovrel\n",
        stderr);
    return 1;
  }
  QApplication application(argc, argv);
  kovrel::QtPlatform platform;
  kovrel::TForm1 Form1(platform);
  Form1.show();
  return application.exec();
}
