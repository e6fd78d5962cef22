#include "qt_platform.h"

#include <QApplication>
#include <QClipboard>
#include <QLocale>
#include <QMessageBox>
#include <QMimeData>

#include "qt_text.h"

namespace kovrel {

std::optional<Text> QtPlatform::ReadClipboard() {
  // No mime data at all means the owner of the clipboard did not answer.
  const QMimeData* data = QApplication::clipboard()->mimeData();
  if (data == nullptr) return std::nullopt;
  return FromQString(data->text());
}

bool QtPlatform::ClipboardHoldsOnlyOtherData() {
  const QMimeData* data = QApplication::clipboard()->mimeData();
  return data != nullptr && !data->hasText() && !data->formats().isEmpty();
}

bool QtPlatform::WriteClipboard(const Text& text) {
  QClipboard* clipboard = QApplication::clipboard();
  const QString value = ToQString(text);
  clipboard->setText(value);
  // Qt reports no failure; reading back what we now own tells.
  return clipboard->text() == value;
}

Text QtPlatform::SystemLanguageName() {
  return FromQString(QLocale::languageToString(QLocale::system().language()));
}

void QtPlatform::ShowInfo(QWidget* parent, const Text& caption, const Text& text) {
  QString shown = ToQString(text);
  shown.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  QMessageBox::information(parent, ToQString(caption), shown);
}

}  // namespace kovrel
