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

struct WindowTexts {
  const char16_t* button1;
  const char16_t* working;
  const char16_t* done;
  const char16_t* restored;
  const char16_t* readFailed;
  const char16_t* writeFailed;
  const char16_t* refused;
  const char16_t* nothing;
  const char16_t* checkBox1;
  const char16_t* checkBox1Hint;
  const char16_t* checkBox2;
  const char16_t* checkBox2Hint;
  const char16_t* checkBox3;
  const char16_t* checkBox3Hint;
  const char16_t* button3;
};

const WindowTexts kGerman = {
    u"Einfügen + Einrücken + Kopieren",
    u"Arbeite...",
    u"Fertig!",
    u"Alter Code ist in der Zwischenablage!",
    u"Zwischenablage nicht lesbar, bitte erneut versuchen",
    u"Zwischenablage nicht beschreibbar, bitte erneut versuchen",
    u"Nicht kopiert: Code in Zeile %1 würde sich ändern",
    u"Nichts zu formatieren",
    u"Leerzeichen formatieren",
    u"Diese Option ändert\rset x=   5+3    *(a*B)\rin\rset x = 5 + 3 * (a * B)",
    u"Inklusive Klammern",
    u"Diese Option ändert\rset a = b * (c + (d / e))\rin\rset a = b * ( c + ( d / e ) )",
    u"Inklusive Kommata",
    u"Diese Option ändert\rcall abc( a,b,c,d,e )\rin\rcall abc( a, b, c, d, e )",
    u"Original Code wieder- herstellen",
};

const WindowTexts kEnglish = {
    u"Paste + Align + Copy",
    u"Working...",
    u"Done!",
    u"Recovered old code to clipboard",
    u"Could not read the clipboard, please try again",
    u"Could not write the clipboard, please try again",
    u"Not copied: the code at line %1 would change",
    u"Nothing to format",
    u"Format Spaces",
    u"This option changes\rset x=   5+3    *(a*B)\rto\rset x = 5 + 3 * (a * B)",
    u"Include Brackets",
    u"This option changes\rset a = b * (c + (d / e))\rto\rset a = b * ( c + ( d / e ) )",
    u"Include Comma",
    u"This option changes\rcall abc( a,b,c,d,e )\rto\rcall abc( a, b, c, d, e )",
    u"Recover Original Code",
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

TForm1::TForm1(Platform& platform, QWidget* parent) : QWidget(parent), platform_(platform) {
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

  Label1 = Make<QLabel>(this, "Label1", {120, 72, 2, 13}, QStringLiteral("'"));
  Label1->setVisible(false);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
  StatusBar1->setGeometry(0, 196, 300, 21);
  // The border sizes the window; a grip would take room from the text.
  StatusBar1->setSizeGripEnabled(false);
  StatusPanel = nullptr;

  Panel1 = MakePanel(this, "Panel1", {8, 90, 153, 89});
  CheckBox1 =
      Make<QCheckBox>(Panel1, "CheckBox1", {8, 13, 137, 17}, QStringLiteral("Format Spaces"));
  CheckBox1->setChecked(true);
  CheckBox2 =
      Make<QCheckBox>(Panel1, "CheckBox2", {32, 36, 113, 17}, QStringLiteral("Include Brackets"));
  CheckBox3 =
      Make<QCheckBox>(Panel1, "CheckBox3", {32, 59, 113, 17}, QStringLiteral("Include Comma"));
  CheckBox3->setChecked(true);

  Panel2 = MakePanel(this, "Panel2", {8, 8, 241, 65});
  ProgressBar1 = Make<QProgressBar>(Panel2, "ProgressBar1", {6, 39, 227, 18});
  ProgressBar1->setRange(0, 100);
  ProgressBar1->setValue(0);
  ProgressBar1->setTextVisible(false);
  Button2 = Make<QPushButton>(Panel2, "Button2", {206, 8, 27, 25}, QStringLiteral("i"));
  Button2->setFont(InfoButtonFont(font, CaptionRoom(Button2).height()));
  Button1 = Make<QPushButton>(Panel2, "Button1", {6, 8, 194, 25},
                              ToQString(u"Einfügen + Einrücken + Kopieren"));
  // Return and Enter run whichever control has the focus (keyPressEvent):
  // no other button takes them, so that Return after a click on Recover
  // never puts the old text over a newly copied one. A focused button is
  // pressed by Space.
  Button1->setDefault(true);
  Button2->setAutoDefault(false);

  Panel3 = MakePanel(this, "Panel3", {179, 90, 113, 89});
  Button3 = Make<WrappingButton>(Panel3, "Button3", {16, 16, 81, 57},
                                 QStringLiteral("Recover Original Code"));
  Button3->setEnabled(false);
  Button3->setAutoDefault(false);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setInterval(2000);

  setTabOrder(CheckBox1, CheckBox2);
  setTabOrder(CheckBox2, CheckBox3);
  setTabOrder(CheckBox3, Button2);
  setTabOrder(Button2, Button1);
  setTabOrder(Button1, Button3);

  connect(CheckBox1, &QCheckBox::clicked, this, &TForm1::CheckBox1Click);
  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  connect(Button2, &QPushButton::clicked, this, &TForm1::Button2Click);
  connect(Button3, &QPushButton::clicked, this, &TForm1::Button3Click);
  connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
}

void TForm1::FormCreate() {
  state_ = std::make_unique<FormatterState>();

  if (qApp != nullptr) qApp->installEventFilter(new TooltipKeeper(this));

  StatusPanel = new QLabel(StatusBar1);
  StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
  StatusBar1->addWidget(StatusPanel, 1);
  SetStatus(CreditText);

  const bool german = platform_.SystemLanguageName() == u"German";
  const WindowTexts& texts = german ? kGerman : kEnglish;
  Button1->setText(ToQString(texts.button1));
  WorkingText = ToQString(texts.working);
  DoneText = ToQString(texts.done);
  RestoredText = ToQString(texts.restored);
  ReadFailedText = ToQString(texts.readFailed);
  WriteFailedText = ToQString(texts.writeFailed);
  RefusedText = ToQString(texts.refused);
  NothingText = ToQString(texts.nothing);
  CheckBox1->setText(ToQString(texts.checkBox1));
  CheckBox2->setText(ToQString(texts.checkBox2));
  CheckBox3->setText(ToQString(texts.checkBox3));
  Button3->setText(ToQString(texts.button3));
  CheckBox1Hint = texts.checkBox1Hint;
  CheckBox2Hint = texts.checkBox2Hint;
  CheckBox3Hint = texts.checkBox3Hint;
  CheckBox1->setToolTip(TooltipOf(CheckBox1Hint));
  CheckBox2->setToolTip(TooltipOf(CheckBox2Hint));
  CheckBox3->setToolTip(TooltipOf(CheckBox3Hint));
  FitTexts();
}

QStringList TForm1::StatusTexts() const {
  return {CreditText,
          WorkingText,
          DoneText,
          RestoredText,
          ReadFailedText,
          WriteFailedText,
          RefusedText.arg(QStringLiteral("999999")),
          NothingText};
}

void TForm1::FitTexts() {
  // Every control keeps its designed size at the least and grows where its
  // caption needs more room; the controls after it move along, so that the
  // gaps of the design stay.
  for (QAbstractButton* button :
       std::initializer_list<QAbstractButton*>{CheckBox1, CheckBox2, CheckBox3, Button1, Button2}) {
    button->resize(button->width() + MissingWidth(button), button->height());
  }
  // The wrapped caption: wider first, until every word fits and the lines
  // fit the height; then taller.
  auto wrapped = [&] {
    return Button3->fontMetrics().boundingRect(Button3->CaptionRect(),
                                               Qt::AlignCenter | Qt::TextWordWrap, Button3->text());
  };
  for (int grown = 0; grown < 200; ++grown) {
    const QRect room = Button3->CaptionRect();
    const QRect needed = wrapped();
    if (needed.width() <= room.width() && needed.height() <= room.height()) break;
    if (needed.width() > room.width() || grown % 2 == 0) {
      Button3->resize(Button3->width() + 1, Button3->height());
    } else {
      Button3->resize(Button3->width(), Button3->height() + 1);
    }
  }

  auto right = [](QWidget* w) { return w->x() + w->width(); };
  auto bottom = [](QWidget* w) { return w->y() + w->height(); };
  Button2->move(right(Button1) + 6, Button2->y());
  Panel2->resize(right(Button2) + 8, Panel2->height());
  ProgressBar1->setGeometry(6, std::max(bottom(Button1), bottom(Button2)) + 6, Panel2->width() - 12,
                            ProgressBar1->height());
  Panel2->resize(Panel2->width(), bottom(ProgressBar1) + 8);

  CheckBox2->move(CheckBox2->x(), bottom(CheckBox1) + 6);
  CheckBox3->move(CheckBox3->x(), bottom(CheckBox2) + 6);
  Panel1->setGeometry(8, bottom(Panel2) + 17,
                      std::max({right(CheckBox1), right(CheckBox2), right(CheckBox3)}) + 8,
                      bottom(CheckBox3) + 13);
  Panel3->setGeometry(right(Panel1) + 18, Panel1->y(), right(Button3) + 16, bottom(Button3) + 16);

  // The status line fits its longest text: what the bar takes beside its
  // label's text (its margins) stays as it is.
  int statusWidth = 0;
  for (const QString& text : StatusTexts())
    statusWidth = std::max(statusWidth, StatusPanel->fontMetrics().horizontalAdvance(text) + 1);
  StatusBar1->layout()->activate();
  const int beside = StatusBar1->width() - StatusPanel->contentsRect().width();
  statusHeight_ = std::max(21, StatusPanel->fontMetrics().height() + 8);
  const int width = std::max({300, right(Panel2) + 8, right(Panel3) + 8, statusWidth + beside});
  const int height = std::max(217, std::max(bottom(Panel1), bottom(Panel3)) + 17 + statusHeight_);
  resize(width, height);
  StatusBar1->setGeometry(0, height - statusHeight_, width, statusHeight_);
}

void TForm1::FormDestroy() { state_.reset(); }

FormatOptions TForm1::CurrentOptions() const {
  return {CheckBox1->isChecked(), CheckBox2->isChecked(), CheckBox3->isChecked()};
}

void TForm1::EnableTimer1() {
  if (!Timer1->isActive()) Timer1->start();
}

void TForm1::Button1Click() {
  Button1->setEnabled(false);
  SetStatus(WorkingText);
  Button1->repaint();

  const std::optional<Text> input = platform_.ReadClipboard();
  if (!input) {
    Button1->setEnabled(true);
    SetStatus(ReadFailedText);
    return;
  }
  // An image or files on the clipboard are the user's: they stay.
  if (input->empty() && platform_.ClipboardHoldsOnlyOtherData()) {
    Button1->setEnabled(true);
    SetStatus(NothingText);
    return;
  }
  // Kept aside so that a run that hands nothing out leaves the recover text
  // as it was.
  LineList previousInput = std::move(state_->InputLines);
  ProgressBarSink sink(ProgressBar1);
  state_->Indent(*input, CurrentOptions(), FromQString(Label1->text()), &sink);

  Button1->setEnabled(true);
  Button1->repaint();

  // The check compares the output with the input; when it finds a change,
  // the clipboard keeps the user's text.
  const TextResult result = state_->Finish();
  if (result.change) {
    state_->InputLines = std::move(previousInput);
    // Nothing went out: the bar does not stand full for it.
    ProgressBar1->setValue(0);
    SetStatus(RefusedText.arg(result.change->line));
    return;
  }
  if (!platform_.WriteClipboard(result.output)) {
    state_->InputLines = std::move(previousInput);
    SetStatus(WriteFailedText);
    return;
  }

  SetStatus(DoneText);
  EnableTimer1();
  setWindowTitle(QStringLiteral("Kovrel"));
  Button3->setEnabled(true);
}

void TForm1::Button3Click() {
  if (!platform_.WriteClipboard(state_->RecoverText())) {
    SetStatus(WriteFailedText);
    return;
  }
  SetStatus(RestoredText);
  EnableTimer1();
}

Text TForm1::InfoText() const {
  const Text lines[] = {u"Kovrel  v" + FromQString(VersionText),
                        u"by Morvane",
                        u"",
                        u"Supports:",
                        u"   vJass Syntax",
                        u"   Zinc Syntax",
                        u"",
                        u"",
                        u"Found bugs? Contact me at " + Text(SiteAddress)};
  Text text = lines[0];
  for (size_t i = 1; i < std::size(lines); ++i) text += u"\r\n" + lines[i];
  return text;
}

void TForm1::Button2Click() { platform_.ShowInfo(this, u"Kovrel", InfoText()); }

void TForm1::CheckBox1Click() {
  const bool on = CheckBox1->isChecked();
  CheckBox2->setEnabled(on);
  CheckBox3->setEnabled(on);
}

void TForm1::Timer1Timer() {
  if (StatusText() == DoneText || StatusText() == RestoredText) SetStatus(CreditText);
  Timer1->stop();
}

void TForm1::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  StatusBar1->setGeometry(0, height() - statusHeight_, width(), statusHeight_);
}

void TForm1::keyPressEvent(QKeyEvent* event) {
  // Return and Enter run, whichever control has the focus.
  if ((event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) && Button1->isEnabled()) {
    Button1->click();
    return;
  }
  QWidget::keyPressEvent(event);
}

}  // namespace kovrel
