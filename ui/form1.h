#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <string>

#include "kovrel/formatter.h"
#include "kovrel/utf8.h"
#include "platform.h"

namespace kovrel {

// A push button that wraps its caption at spaces.
class WrappingButton : public QPushButton {
 public:
  using QPushButton::QPushButton;
  // Where the caption is drawn.
  QRect CaptionRect() const;

 protected:
  void paintEvent(QPaintEvent* event) override;
};

// The main window: the clipboard run, recover, info, the three options and
// the status line, drawn with Qt. What they do is the WindowModel's.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(Platform& platform, QWidget* parent = nullptr);
  ~TForm1() override;

  // How long a tooltip stays up, in milliseconds.
  static constexpr int TooltipHidePause = 100000;

  const WindowTexts& ShownTexts() const { return model_.Texts(); }
  QString StatusText() const { return statusLabel_->text(); }
  // Every text the status line can show (a refusal with a six-digit line).
  QStringList StatusTexts() const;
  // The nine lines of the info box, joined by CR LF.
  Text InfoText() const;
  // A test seam: called with the formatted UTF-8 before the check.
  void SetAfterFormat(std::function<void(std::string&)> afterFormat) {
    model_.afterFormat = std::move(afterFormat);
  }

 public slots:
  // The run button: formats the clipboard's text.
  void Run();
  void ShowInfo();
  // Puts the last input formatted back on the clipboard.
  void Recover();
  // "Format Spaces" turns its two sub-options on and off.
  void SpacesClicked();
  // Two seconds after "Done!" or the recover message, the credit again.
  void StatusTimeout();

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;

 private:
  void CreateControls();
  void FormCreate();
  // Grows the controls whose texts do not fit their designed size, and
  // moves the others along.
  void FitTexts();
  void FormDestroy();
  void SetStatus(const QString& text) { statusLabel_->setText(text); }
  // Starts the status timer unless it is running: a running interval is not
  // restarted.
  void StartStatusTimer();
  FormatOptions CurrentOptions() const;
  // Shows what the model did: the status, the bar, the timer.
  void Show(const WindowModel::After& after);

  const QString versionText_ = QStringLiteral(KOVREL_VERSION);

  // The controls; their object names are these without the underscore.
  QLabel* apostropheLabel_;  // hidden: the apostrophe of the signature line
  QStatusBar* statusBar_;
  QLabel* statusLabel_;
  QFrame* optionsPanel_;
  QCheckBox* spacesBox_;    // "Format Spaces"
  QCheckBox* bracketsBox_;  // "Include Brackets"
  QCheckBox* commaBox_;     // "Include Comma"
  QFrame* runPanel_;
  QProgressBar* progressBar_;
  QPushButton* infoButton_;
  QPushButton* runButton_;
  QFrame* recoverPanel_;
  WrappingButton* recoverButton_;
  QTimer* statusTimer_;

  Platform& platform_;
  WindowModel model_;  // what the window does; the view draws and forwards
  int statusHeight_ = 21;
};

// Application-wide filter that keeps every tooltip up for TooltipHidePause.
class TooltipKeeper : public QObject {
 public:
  using QObject::QObject;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
};

}  // namespace kovrel
