#include "form1.h"

#include <QApplication>
#include <QDir>
#include <QFontDatabase>
#include <QFontInfo>
#include <QFontMetrics>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QPainter>
#include <QStyleOptionButton>
#include <QToolTip>
#include <algorithm>
#include <utility>

#include "qt_text.h"

namespace kovrel {

namespace {

// Shows every report; Qt repaints the bar only when its value changes.
class ProgressBarSink : public ProgressSink {
 public:
  explicit ProgressBarSink(QProgressBar* bar) : bar_(bar) {}
  void Report(int percent) override {
    if (percent != bar_->value()) bar_->setValue(percent);
  }

 private:
  QProgressBar* bar_;
};

// The tooltips are kept as four lines separated by CR: a sentence, an
// example, a word, an example. The examples show spacing, so they are set
// in the platform's fixed-width font, their blanks kept.
QString TooltipOf(const Text& hint) {
  const QString fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont).family();
  const QStringList lines = ToQString(hint).split(QChar(u'\r'));
  QString shown = QStringLiteral("<html><body style=\"white-space: pre\">");
  for (qsizetype i = 0; i < lines.size(); ++i) {
    if (i > 0) shown += QStringLiteral("<br>");
    const QString line = lines[i].toHtmlEscaped();
    if (i % 2 == 1) {
      shown += QStringLiteral("<span style=\"font-family: '%1'\">%2</span>").arg(fixed, line);
    } else {
      shown += line;
    }
  }
  return shown + QStringLiteral("</body></html>");
}

// The layout is drawn for Tahoma. Where the system lacks it, Wine's font
// with Tahoma's metrics serves (Debian: fonts-wine), which lies outside the
// folders the system searches for fonts.
QString DesignFontFamily() {
  static const QString family = [] {
    const QString tahoma = QStringLiteral("Tahoma");
    if (QFontDatabase::hasFamily(tahoma)) return tahoma;
    for (const char* folder : {"/usr/share/wine/fonts", "/usr/local/share/wine/fonts"}) {
      const QDir dir(QString::fromLatin1(folder));
      if (!dir.exists(QStringLiteral("tahoma.ttf"))) continue;
      const int id = QFontDatabase::addApplicationFont(dir.filePath(QStringLiteral("tahoma.ttf")));
      QFontDatabase::addApplicationFont(dir.filePath(QStringLiteral("tahomabd.ttf")));
      const QStringList families = QFontDatabase::applicationFontFamilies(id);
      if (!families.isEmpty()) return families.front();
    }
    return tahoma;  // the platform picks its nearest
  }();
  return family;
}

QFrame* MakePanel(QWidget* parent, const char* name, QRect geometry) {
  auto* panel = new QFrame(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFrameStyle(QFrame::Panel | QFrame::Raised);
  panel->setGeometry(geometry);
  return panel;
}

template <class Widget>
Widget* Make(QWidget* parent, const char* name, QRect geometry, const QString& caption = {}) {
  auto* widget = new Widget(parent);
  widget->setObjectName(QString::fromLatin1(name));
  widget->setGeometry(geometry);
  if constexpr (requires { widget->setText(caption); }) widget->setText(caption);
  return widget;
}

// A font whose cell (ascent plus descent) is the given number of pixels.
QFont FontWithCellHeight(const QString& family, int cellHeight) {
  QFont font(family);
  font.setPixelSize(cellHeight);
  const int measured = QFontMetrics(font).height();
  if (measured > 0 && measured != cellHeight) {
    font.setPixelSize(std::max(1, cellHeight * cellHeight / measured));
  }
  return font;
}

// The info button's "i": the designed font, whose tall cell leaves a small
// glyph in the middle; any other font at that cell would show only the
// stem, so the fallback is the window's font in bold, as large as the
// button's room for text allows.
QFont InfoButtonFont(const QFont& windowFont, int roomHeight) {
  const QString designed = QStringLiteral("Microsoft Uighur");
  if (QFontDatabase::hasFamily(designed)) return FontWithCellHeight(designed, 40);
  QFont font = windowFont;
  font.setBold(true);
  for (int size = std::max(1, roomHeight); size > 1; --size) {
    font.setPixelSize(size);
    if (QFontMetrics(font).height() <= roomHeight) break;
  }
  return font;
}

// The room a button or check box has for its caption, as the style draws it.
QRect CaptionRoom(QAbstractButton* button) {
  if (auto* box = qobject_cast<QCheckBox*>(button)) {
    QStyleOptionButton option;
    option.initFrom(box);
    option.text = box->text();
    return box->style()->subElementRect(QStyle::SE_CheckBoxContents, &option, box);
  }
  QStyleOptionButton option;
  option.initFrom(button);
  option.text = button->text();
  return button->style()->subElementRect(QStyle::SE_PushButtonContents, &option, button);
}

// How much wider a one-line caption needs its control to be; 0 when it fits.
int MissingWidth(QAbstractButton* button) {
  const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 1;
  return std::max(0, needed - CaptionRoom(button).width());
}

}  // namespace

QRect WrappingButton::CaptionRect() const { return rect().adjusted(4, 2, -4, -2); }

void WrappingButton::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  QStyleOptionButton option;
  initStyleOption(&option);
  option.text.clear();
  style()->drawControl(QStyle::CE_PushButton, &option, &painter, this);
  painter.setPen(
      palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
  painter.drawText(CaptionRect(), Qt::AlignCenter | Qt::TextWordWrap, text());
}

bool TooltipKeeper::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::ToolTip) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget != nullptr && !widget->toolTip().isEmpty()) {
      const auto* help = static_cast<QHelpEvent*>(event);
      QToolTip::showText(help->globalPos(), widget->toolTip(), widget, QRect(),
                         TForm1::TooltipHidePause);
      return true;
    }
  }
  return QObject::eventFilter(watched, event);
}

TForm1::TForm1(Platform& platform, QWidget* parent)
    : QWidget(parent), platform_(platform), model_(platform) {
  CreateControls();
  FormCreate();
}

TForm1::~TForm1() { FormDestroy(); }

void TForm1::CreateControls() {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Kovrel"));
  setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                 Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
  resize(300, 217);
  QFont font(DesignFontFamily());
  font.setPixelSize(11);
  setFont(font);
  QPalette face = palette();
  face.setColor(QPalette::Window, face.color(QPalette::Button));
  setPalette(face);
  setAutoFillBackground(true);

  apostropheLabel_ = Make<QLabel>(this, "apostropheLabel", {120, 72, 2, 13}, QStringLiteral("'"));
  apostropheLabel_->setVisible(false);

  statusBar_ = new QStatusBar(this);
  statusBar_->setObjectName(QStringLiteral("statusBar"));
  statusBar_->setGeometry(0, 196, 300, 21);
  // The border sizes the window; a grip would take room from the text.
  statusBar_->setSizeGripEnabled(false);
  statusLabel_ = nullptr;

  optionsPanel_ = MakePanel(this, "optionsPanel", {8, 90, 153, 89});
  spacesBox_ = Make<QCheckBox>(optionsPanel_, "spacesBox", {8, 13, 137, 17},
                               QStringLiteral("Format Spaces"));
  spacesBox_->setChecked(true);
  bracketsBox_ = Make<QCheckBox>(optionsPanel_, "bracketsBox", {32, 36, 113, 17},
                                 QStringLiteral("Include Brackets"));
  commaBox_ = Make<QCheckBox>(optionsPanel_, "commaBox", {32, 59, 113, 17},
                              QStringLiteral("Include Comma"));
  commaBox_->setChecked(true);

  runPanel_ = MakePanel(this, "runPanel", {8, 8, 241, 65});
  progressBar_ = Make<QProgressBar>(runPanel_, "progressBar", {6, 39, 227, 18});
  progressBar_->setRange(0, 100);
  progressBar_->setValue(0);
  progressBar_->setTextVisible(false);
  infoButton_ = Make<QPushButton>(runPanel_, "infoButton", {206, 8, 27, 25}, QStringLiteral("i"));
  infoButton_->setFont(InfoButtonFont(font, CaptionRoom(infoButton_).height()));
  runButton_ = Make<QPushButton>(runPanel_, "runButton", {6, 8, 194, 25},
                                 ToQString(u"Einfügen + Einrücken + Kopieren"));
  // Return and Enter run whichever control has the focus (keyPressEvent):
  // no other button takes them, so that Return after a click on Recover
  // never puts the old text over a newly copied one. A focused button is
  // pressed by Space.
  runButton_->setDefault(true);
  infoButton_->setAutoDefault(false);

  recoverPanel_ = MakePanel(this, "recoverPanel", {179, 90, 113, 89});
  recoverButton_ = Make<WrappingButton>(recoverPanel_, "recoverButton", {16, 16, 81, 57},
                                        QStringLiteral("Recover Original Code"));
  recoverButton_->setEnabled(false);
  recoverButton_->setAutoDefault(false);

  statusTimer_ = new QTimer(this);
  statusTimer_->setObjectName(QStringLiteral("statusTimer"));
  statusTimer_->setInterval(2000);

  setTabOrder(spacesBox_, bracketsBox_);
  setTabOrder(bracketsBox_, commaBox_);
  setTabOrder(commaBox_, infoButton_);
  setTabOrder(infoButton_, runButton_);
  setTabOrder(runButton_, recoverButton_);

  connect(spacesBox_, &QCheckBox::clicked, this, &TForm1::SpacesClicked);
  connect(runButton_, &QPushButton::clicked, this, &TForm1::Run);
  connect(infoButton_, &QPushButton::clicked, this, &TForm1::ShowInfo);
  connect(recoverButton_, &QPushButton::clicked, this, &TForm1::Recover);
  connect(statusTimer_, &QTimer::timeout, this, &TForm1::StatusTimeout);
}

void TForm1::FormCreate() {
  if (qApp != nullptr) qApp->installEventFilter(new TooltipKeeper(this));

  statusLabel_ = new QLabel(statusBar_);
  statusLabel_->setObjectName(QStringLiteral("statusLabel"));
  statusBar_->addWidget(statusLabel_, 1);
  SetStatus(ToQString(model_.Status()));

  const WindowTexts& texts = model_.Texts();
  runButton_->setText(ToQString(texts.runCaption));
  spacesBox_->setText(ToQString(texts.spacesCaption));
  bracketsBox_->setText(ToQString(texts.bracketsCaption));
  commaBox_->setText(ToQString(texts.commaCaption));
  recoverButton_->setText(ToQString(texts.recoverCaption));
  spacesBox_->setToolTip(TooltipOf(texts.spacesHint));
  bracketsBox_->setToolTip(TooltipOf(texts.bracketsHint));
  commaBox_->setToolTip(TooltipOf(texts.commaHint));
  FitTexts();
}

QStringList TForm1::StatusTexts() const {
  QStringList texts;
  for (const Text& text : model_.StatusTexts()) texts.push_back(ToQString(text));
  return texts;
}

void TForm1::FitTexts() {
  // Every control keeps its designed size at the least and grows where its
  // caption needs more room; the controls after it move along, so that the
  // gaps of the design stay.
  for (QAbstractButton* button : std::initializer_list<QAbstractButton*>{
           spacesBox_, bracketsBox_, commaBox_, runButton_, infoButton_}) {
    button->resize(button->width() + MissingWidth(button), button->height());
  }
  // The wrapped caption: wider first, until every word fits and the lines
  // fit the height; then taller.
  auto wrapped = [&] {
    return recoverButton_->fontMetrics().boundingRect(
        recoverButton_->CaptionRect(), Qt::AlignCenter | Qt::TextWordWrap, recoverButton_->text());
  };
  for (int grown = 0; grown < 200; ++grown) {
    const QRect room = recoverButton_->CaptionRect();
    const QRect needed = wrapped();
    if (needed.width() <= room.width() && needed.height() <= room.height()) break;
    if (needed.width() > room.width() || grown % 2 == 0) {
      recoverButton_->resize(recoverButton_->width() + 1, recoverButton_->height());
    } else {
      recoverButton_->resize(recoverButton_->width(), recoverButton_->height() + 1);
    }
  }

  auto right = [](QWidget* w) { return w->x() + w->width(); };
  auto bottom = [](QWidget* w) { return w->y() + w->height(); };
  infoButton_->move(right(runButton_) + 6, infoButton_->y());
  runPanel_->resize(right(infoButton_) + 8, runPanel_->height());
  progressBar_->setGeometry(6, std::max(bottom(runButton_), bottom(infoButton_)) + 6,
                            runPanel_->width() - 12, progressBar_->height());
  runPanel_->resize(runPanel_->width(), bottom(progressBar_) + 8);

  bracketsBox_->move(bracketsBox_->x(), bottom(spacesBox_) + 6);
  commaBox_->move(commaBox_->x(), bottom(bracketsBox_) + 6);
  optionsPanel_->setGeometry(
      8, bottom(runPanel_) + 17,
      std::max({right(spacesBox_), right(bracketsBox_), right(commaBox_)}) + 8,
      bottom(commaBox_) + 13);
  recoverPanel_->setGeometry(right(optionsPanel_) + 18, optionsPanel_->y(),
                             right(recoverButton_) + 16, bottom(recoverButton_) + 16);

  // The status line fits its longest text: what the bar takes beside its
  // label's text (its margins) stays as it is.
  int statusWidth = 0;
  for (const QString& text : StatusTexts())
    statusWidth = std::max(statusWidth, statusLabel_->fontMetrics().horizontalAdvance(text) + 1);
  statusBar_->layout()->activate();
  const int beside = statusBar_->width() - statusLabel_->contentsRect().width();
  statusHeight_ = std::max(21, statusLabel_->fontMetrics().height() + 8);
  const int width =
      std::max({300, right(runPanel_) + 8, right(recoverPanel_) + 8, statusWidth + beside});
  const int height =
      std::max(217, std::max(bottom(optionsPanel_), bottom(recoverPanel_)) + 17 + statusHeight_);
  resize(width, height);
  statusBar_->setGeometry(0, height - statusHeight_, width, statusHeight_);
}

void TForm1::FormDestroy() {}

FormatOptions TForm1::CurrentOptions() const {
  return {spacesBox_->isChecked(), bracketsBox_->isChecked(), commaBox_->isChecked()};
}

void TForm1::StartStatusTimer() {
  if (!statusTimer_->isActive()) statusTimer_->start();
}

void TForm1::Run() {
  runButton_->setEnabled(false);
  SetStatus(ToQString(model_.Texts().working));
  runButton_->repaint();

  ProgressBarSink sink(progressBar_);
  const WindowModel::After after =
      model_.Run(CurrentOptions(), FromQString(apostropheLabel_->text()), &sink);

  runButton_->setEnabled(true);
  runButton_->repaint();
  Show(after);
  if (after.formatted) {
    setWindowTitle(QStringLiteral("Kovrel"));
    recoverButton_->setEnabled(true);
  }
}

void TForm1::Recover() { Show(model_.Recover()); }

void TForm1::Show(const WindowModel::After& after) {
  if (after.progressToZero) progressBar_->setValue(0);
  SetStatus(ToQString(model_.Status()));
  if (after.startTimer) StartStatusTimer();
}

Text TForm1::InfoText() const { return WindowModel::InfoText(FromQString(versionText_)); }

void TForm1::ShowInfo() { platform_.ShowInfo(this, u"Kovrel", InfoText()); }

void TForm1::SpacesClicked() {
  const bool on = spacesBox_->isChecked();
  bracketsBox_->setEnabled(on);
  commaBox_->setEnabled(on);
}

void TForm1::StatusTimeout() {
  model_.TimerFired();
  SetStatus(ToQString(model_.Status()));
  statusTimer_->stop();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  statusBar_->setGeometry(0, height() - statusHeight_, width(), statusHeight_);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Return and Enter run, whichever control has the focus.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) &&
      runButton_->isEnabled()) {
    runButton_->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kovrel
