#pragma once

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "kovrel/formatter.h"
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
// the status line. It owns the engine's state; all formatting is the
// engine's.
class TForm1 : public QWidget {
  Q_OBJECT

 public:
  explicit TForm1(Platform& platform, QWidget* parent = nullptr);
  ~TForm1() override;

  // How long a tooltip stays up, in milliseconds.
  static constexpr int TooltipHidePause = 100000;

  QLabel* Label1;
  QStatusBar* StatusBar1;
  QLabel* StatusPanel;
  QFrame* Panel1;
  QCheckBox* CheckBox1;
  QCheckBox* CheckBox2;
  QCheckBox* CheckBox3;
  QFrame* Panel2;
  QProgressBar* ProgressBar1;
  QPushButton* Button2;
  QPushButton* Button1;
  QFrame* Panel3;
  WrappingButton* Button3;
  QTimer* Timer1;

  QString WorkingText;
  QString DoneText;
  QString RestoredText;
  QString ReadFailedText;
  QString WriteFailedText;
  // Shown when the check finds that the output would change the code; %1
  // is the line.
  QString RefusedText;
  QString NothingText;
  const QString CreditText = QStringLiteral("Coded by Morvane");
  const QString VersionText = QStringLiteral(KOVREL_VERSION);

  // The tooltips as the window keeps them: four lines separated by CR.
  Text CheckBox1Hint;
  Text CheckBox2Hint;
  Text CheckBox3Hint;

  QString StatusText() const { return StatusPanel->text(); }
  // Every text the status line can show (a refusal with a six-digit line).
  QStringList StatusTexts() const;
  // The nine lines of the info box, joined by CR LF.
  Text InfoText() const;
  FormatterState& State() { return *state_; }

 public slots:
  void Button1Click();
  void Button2Click();
  void Button3Click();
  void CheckBox1Click();
  void Timer1Timer();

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
  void SetStatus(const QString& text) { StatusPanel->setText(text); }
  // Starts Timer1 unless it is running: a running interval is not restarted.
  void EnableTimer1();
  FormatOptions CurrentOptions() const;

  Platform& platform_;
  std::unique_ptr<FormatterState> state_;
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
