#include "win32_window.h"

#include <commctrl.h>

#include <algorithm>
#include <string>
#include <vector>

namespace kovrel {

namespace {

const wchar_t* Wide(const Text& text) { return reinterpret_cast<const wchar_t*>(text.c_str()); }

std::wstring WideOf(TextView text) { return std::wstring(text.begin(), text.end()); }

// The layout is designed at 96 dots per inch; every size is scaled by the
// screen's.
constexpr int kDesignDpi = 96;
constexpr UINT_PTR kStatusTimer = 1;
constexpr UINT kStatusInterval = 2000;
// The longest a Windows tooltip stays up (its delay is a signed 16-bit
// number of milliseconds).
constexpr int kTooltipPause = 32767;

enum ControlId : int {
  kRunButton = 101,
  kInfoButton,
  kRecoverButton,
  kSpacesBox,
  kBracketsBox,
  kCommaBox,
  kProgressBar,
  kStatusBar,
  kApostropheLabel,
};

const wchar_t kWindowClass[] = L"KovrelWindow";
const wchar_t kPanelClass[] = L"KovrelPanel";

// Where a control stands in its parent at 96 dots per inch.
struct Box {
  int x, y, width, height;
  int Right() const { return x + width; }
  int Bottom() const { return y + height; }
};

// GetDpiForWindow is there from Windows 10 (1607); older systems have one
// scale for the whole session.
UINT DpiOf(HWND window) {
  using GetDpi = UINT(WINAPI*)(HWND);
  static const auto getDpi = reinterpret_cast<GetDpi>(reinterpret_cast<void*>(
      ::GetProcAddress(::GetModuleHandleW(L"user32.dll"), "GetDpiForWindow")));
  if (getDpi != nullptr && window != nullptr) {
    if (const UINT dpi = getDpi(window); dpi > 0) return dpi;
  }
  const HDC screen = ::GetDC(nullptr);
  const int dpi = ::GetDeviceCaps(screen, LOGPIXELSY);
  ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? static_cast<UINT>(dpi) : kDesignDpi;
}

bool HasFont(const wchar_t* family) {
  LOGFONTW wanted{};
  wanted.lfCharSet = DEFAULT_CHARSET;
  ::lstrcpynW(wanted.lfFaceName, family, LF_FACESIZE);
  bool found = false;
  const HDC screen = ::GetDC(nullptr);
  ::EnumFontFamiliesExW(
      screen, &wanted,
      [](const LOGFONTW*, const TEXTMETRICW*, DWORD, LPARAM found) -> int {
        *reinterpret_cast<bool*>(found) = true;
        return 0;
      },
      reinterpret_cast<LPARAM>(&found), 0);
  ::ReleaseDC(nullptr, screen);
  return found;
}

// height < 0: the characters' height; > 0: the cell's, as LOGFONT has it.
HFONT MakeFont(const wchar_t* family, int height, bool bold = false) {
  LOGFONTW font{};
  font.lfHeight = height;
  font.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  font.lfCharSet = DEFAULT_CHARSET;
  font.lfQuality = CLEARTYPE_QUALITY;
  ::lstrcpynW(font.lfFaceName, family, LF_FACESIZE);
  return ::CreateFontIndirectW(&font);
}

SIZE TextSize(HWND control, HFONT font, const std::wstring& text) {
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, font);
  SIZE size{};
  ::GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &size);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  return size;
}

// The height a text takes wrapped at spaces within width.
int WrappedHeight(HWND control, HFONT font, const std::wstring& text, int width, int* widest) {
  const HDC dc = ::GetDC(control);
  const HGDIOBJ old = ::SelectObject(dc, font);
  RECT room{0, 0, width, 0};
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &room,
              DT_CALCRECT | DT_WORDBREAK | DT_CENTER);
  ::SelectObject(dc, old);
  ::ReleaseDC(control, dc);
  *widest = room.right - room.left;
  return room.bottom - room.top;
}

std::wstring WindowText(HWND control) {
  std::wstring text(static_cast<size_t>(::GetWindowTextLengthW(control)) + 1, L'\0');
  text.resize(
      static_cast<size_t>(::GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
  return text;
}

// A raised panel that hands its controls' notices to the window.
LRESULT CALLBACK PanelProc(HWND panel, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      return ::SendMessageW(::GetParent(panel), message, wParam, lParam);
    case WM_PAINT: {
      PAINTSTRUCT paint;
      const HDC dc = ::BeginPaint(panel, &paint);
      RECT edge;
      ::GetClientRect(panel, &edge);
      ::DrawEdge(dc, &edge, BDR_RAISEDINNER, BF_RECT);
      ::EndPaint(panel, &paint);
      return 0;
    }
    default:
      return ::DefWindowProcW(panel, message, wParam, lParam);
  }
}

// Reports the run's progress on the bar, painted at once: the window
// handles no message while a run goes on.
class ProgressBarSink : public ProgressSink {
 public:
  explicit ProgressBarSink(HWND bar) : bar_(bar) {}
  void Report(int percent) override {
    if (percent == shown_) return;
    shown_ = percent;
    ::SendMessageW(bar_, PBM_SETPOS, static_cast<WPARAM>(percent), 0);
    ::UpdateWindow(bar_);
  }

 private:
  HWND bar_;
  int shown_ = -1;
};

class MainWindow {
 public:
  MainWindow(HINSTANCE instance, Win32System& system)
      : instance_(instance), system_(system), model_(system) {}
  ~MainWindow() { DeleteFonts(); }

  bool Create(int show);
  HWND Handle() const { return window_; }
  // Return and Enter run, whichever control has the focus: no other button
  // takes them, so that Return after a click on Recover never puts the old
  // text over a newly copied one.
  bool TakesKey(const MSG& message);

  static LRESULT CALLBACK Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

 private:
  LRESULT Handle(UINT message, WPARAM wParam, LPARAM lParam);
  void CreateControls();
  // Fonts and sizes for the window's present scale; the controls that do
  // not fit their texts grow, and the others move along.
  void Layout();
  void Place(HWND control, const Box& box);
  void DeleteFonts();
  int Scaled(int pixels) const { return ::MulDiv(pixels, static_cast<int>(dpi_), kDesignDpi); }
  HWND Add(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int id,
           DWORD extended = 0);

  void Run();
  void Recover();
  void ShowInfo();
  void SpacesClicked();
  void TimerFired();
  void Show(const WindowModel::After& after);
  void SetStatus(const Text& text) {
    ::SendMessageW(statusBar_, SB_SETTEXTW, 0, reinterpret_cast<LPARAM>(Wide(text)));
    ::UpdateWindow(statusBar_);
  }
  bool Checked(HWND box) const { return ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED; }

  HINSTANCE instance_;
  Win32System& system_;
  WindowModel model_;
  UINT dpi_ = kDesignDpi;
  bool timerRunning_ = false;
  int statusHeight_ = 21;

  HWND window_ = nullptr;
  HWND apostropheLabel_ = nullptr;  // hidden: the apostrophe of the signature line
  HWND statusBar_ = nullptr;
  HWND optionsPanel_ = nullptr;
  HWND spacesBox_ = nullptr;
  HWND bracketsBox_ = nullptr;
  HWND commaBox_ = nullptr;
  HWND runPanel_ = nullptr;
  HWND progressBar_ = nullptr;
  HWND infoButton_ = nullptr;
  HWND runButton_ = nullptr;
  HWND recoverPanel_ = nullptr;
  HWND recoverButton_ = nullptr;
  HWND tooltip_ = nullptr;
  HFONT font_ = nullptr;
  HFONT infoFont_ = nullptr;
  std::vector<std::wstring> hints_;  // the tooltips' texts, alive as long as they are shown
};

HWND MainWindow::Add(HWND parent, const wchar_t* kind, const wchar_t* text, DWORD style, int id,
                     DWORD extended) {
  return ::CreateWindowExW(extended, kind, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 0, 0, parent,
                           reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance_, nullptr);
}

bool MainWindow::Create(int show) {
  WNDCLASSEXW panel{};
  panel.cbSize = sizeof panel;
  panel.lpfnWndProc = PanelProc;
  panel.hInstance = instance_;
  panel.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  panel.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
  panel.lpszClassName = kPanelClass;
  WNDCLASSEXW main = panel;
  main.lpfnWndProc = Proc;
  main.lpszClassName = kWindowClass;
  // The program's icon, at the sizes the title bar and the task bar take.
  main.hIcon = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                               ::GetSystemMetrics(SM_CXICON),
                                               ::GetSystemMetrics(SM_CYICON), 0));
  main.hIconSm = static_cast<HICON>(::LoadImageW(instance_, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                 ::GetSystemMetrics(SM_CXSMICON),
                                                 ::GetSystemMetrics(SM_CYSMICON), 0));
  if (main.hIcon == nullptr) main.hIcon = ::LoadIconW(nullptr, IDI_APPLICATION);
  if (!::RegisterClassExW(&panel) || !::RegisterClassExW(&main)) return false;

  // A sizeable border, only the system menu and the close button.
  const DWORD style = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_CLIPCHILDREN;
  window_ = ::CreateWindowExW(WS_EX_CONTROLPARENT, kWindowClass, L"Kovrel", style, CW_USEDEFAULT,
                              CW_USEDEFAULT, 300, 217, nullptr, nullptr, instance_, this);
  if (window_ == nullptr) return false;
  system_.SetOwner(window_);
  dpi_ = DpiOf(window_);
  CreateControls();
  Layout();
  ::ShowWindow(window_, show);
  ::SetFocus(runButton_);
  return true;
}

void MainWindow::CreateControls() {
  const WindowTexts& texts = model_.Texts();
  apostropheLabel_ = Add(window_, WC_STATICW, L"'", 0, kApostropheLabel);
  ::ShowWindow(apostropheLabel_, SW_HIDE);

  // One part across the bar, whose text other programs read as the bar's.
  statusBar_ = Add(window_, STATUSCLASSNAMEW, L"", CCS_BOTTOM | CCS_NORESIZE, kStatusBar);
  const int parts[] = {-1};
  ::SendMessageW(statusBar_, SB_SETPARTS, 1, reinterpret_cast<LPARAM>(parts));

  const DWORD panelStyle = WS_CLIPSIBLINGS;
  optionsPanel_ = Add(window_, kPanelClass, L"", panelStyle, 0, WS_EX_CONTROLPARENT);
  spacesBox_ = Add(optionsPanel_, WC_BUTTONW, Wide(texts.spacesCaption),
                   BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, kSpacesBox);
  bracketsBox_ = Add(optionsPanel_, WC_BUTTONW, Wide(texts.bracketsCaption),
                     BS_AUTOCHECKBOX | WS_TABSTOP, kBracketsBox);
  commaBox_ = Add(optionsPanel_, WC_BUTTONW, Wide(texts.commaCaption), BS_AUTOCHECKBOX | WS_TABSTOP,
                  kCommaBox);
  ::SendMessageW(spacesBox_, BM_SETCHECK, BST_CHECKED, 0);
  ::SendMessageW(commaBox_, BM_SETCHECK, BST_CHECKED, 0);

  runPanel_ = Add(window_, kPanelClass, L"", panelStyle, 0, WS_EX_CONTROLPARENT);
  progressBar_ = Add(runPanel_, PROGRESS_CLASSW, L"", PBS_SMOOTH, kProgressBar);
  ::SendMessageW(progressBar_, PBM_SETRANGE32, 0, 100);
  infoButton_ = Add(runPanel_, WC_BUTTONW, L"i", BS_PUSHBUTTON | WS_TABSTOP, kInfoButton);
  runButton_ =
      Add(runPanel_, WC_BUTTONW, Wide(texts.runCaption), BS_DEFPUSHBUTTON | WS_TABSTOP, kRunButton);

  recoverPanel_ = Add(window_, kPanelClass, L"", panelStyle, 0, WS_EX_CONTROLPARENT);
  recoverButton_ =
      Add(recoverPanel_, WC_BUTTONW, Wide(texts.recoverCaption),
          BS_PUSHBUTTON | BS_MULTILINE | BS_CENTER | BS_TOP | WS_TABSTOP, kRecoverButton);
  ::EnableWindow(recoverButton_, FALSE);

  // The option panel first, then the run panel, then the recover panel.
  ::SetWindowPos(runPanel_, optionsPanel_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(recoverPanel_, runPanel_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
  ::SetWindowPos(runButton_, infoButton_, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);

  // The tooltips: four lines, kept up as long as Windows allows.
  tooltip_ = ::CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP,
                               CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_,
                               nullptr, instance_, nullptr);
  ::SendMessageW(tooltip_, TTM_SETMAXTIPWIDTH, 0, 1000);
  ::SendMessageW(tooltip_, TTM_SETDELAYTIME, TTDT_AUTOPOP, MAKELPARAM(kTooltipPause, 0));
  const std::pair<HWND, const Text*> hinted[] = {{spacesBox_, &texts.spacesHint},
                                                 {bracketsBox_, &texts.bracketsHint},
                                                 {commaBox_, &texts.commaHint}};
  hints_.reserve(std::size(hinted));
  for (const auto& [box, hint] : hinted) {
    // Its lines are split at CR; a tooltip breaks its lines at CR LF.
    std::wstring shown;
    for (const char16_t unit : *hint) {
      if (unit == u'\r') shown += L'\r';
      shown += static_cast<wchar_t>(unit == u'\r' ? L'\n' : unit);
    }
    hints_.push_back(std::move(shown));
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = window_;
    tool.uId = reinterpret_cast<UINT_PTR>(box);
    tool.lpszText = hints_.back().data();
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
  }
  SetStatus(model_.Status());
}

void MainWindow::DeleteFonts() {
  if (font_ != nullptr) ::DeleteObject(font_);
  if (infoFont_ != nullptr) ::DeleteObject(infoFont_);
  font_ = infoFont_ = nullptr;
}

void MainWindow::Place(HWND control, const Box& box) {
  ::MoveWindow(control, Scaled(box.x), Scaled(box.y), Scaled(box.width), Scaled(box.height), TRUE);
}

void MainWindow::Layout() {
  // The fonts of the last scale go once the controls hold the new ones.
  const HFONT oldFont = font_;
  const HFONT oldInfoFont = infoFont_;
  // Tahoma at 8 points; Windows finds its nearest where it is missing.
  font_ = MakeFont(L"Tahoma", -::MulDiv(8, static_cast<int>(dpi_), 72));
  for (HWND control : {apostropheLabel_, statusBar_, spacesBox_, bracketsBox_, commaBox_,
                       runButton_, recoverButton_, tooltip_})
    ::SendMessageW(control, WM_SETFONT, reinterpret_cast<WPARAM>(font_), FALSE);

  // Sizes in design pixels, measured with the scaled font and scaled back.
  auto design = [&](int pixels) { return ::MulDiv(pixels, kDesignDpi, static_cast<int>(dpi_)); };
  auto textWidth = [&](HWND control) {
    return design(TextSize(control, font_, WindowText(control)).cx);
  };

  Box spaces{8, 13, 137, 17};
  Box brackets{32, 36, 113, 17};
  Box comma{32, 59, 113, 17};
  Box run{6, 8, 194, 25};
  Box info{206, 8, 27, 25};
  Box bar{6, 39, 227, 18};
  Box recover{16, 16, 81, 57};
  // A check box's caption begins after its box and a gap.
  const int boxRoom = design(::GetSystemMetrics(SM_CXMENUCHECK)) + 6;
  for (auto [control, box] :
       {std::pair{spacesBox_, &spaces}, {bracketsBox_, &brackets}, {commaBox_, &comma}})
    box->width = std::max(box->width, boxRoom + textWidth(control) + 2);
  run.width = std::max(run.width, textWidth(runButton_) + 16);

  // The "i": the designed font where it is there, else the window's in
  // bold, as large as the button's room allows.
  if (HasFont(L"Microsoft Uighur")) {
    infoFont_ = MakeFont(L"Microsoft Uighur", Scaled(40));
  } else {
    infoFont_ = MakeFont(L"Tahoma", -Scaled(info.height - 8), true);
  }
  ::SendMessageW(infoButton_, WM_SETFONT, reinterpret_cast<WPARAM>(infoFont_), FALSE);
  if (oldFont != nullptr) ::DeleteObject(oldFont);
  if (oldInfoFont != nullptr) ::DeleteObject(oldInfoFont);

  // The wrapped caption: wider until every word fits, then taller. The
  // button keeps a border and its focus frame inside: room for them too.
  // (The lines begin at the top: Wine centres them lower than they fit.)
  const std::wstring recoverText = WindowText(recoverButton_);
  for (int grown = 0; grown < 200; ++grown) {
    int widest = 0;
    const int room = Scaled(recover.width) - Scaled(16);
    const int height = WrappedHeight(recoverButton_, font_, recoverText, room, &widest);
    if (widest <= room && height <= Scaled(recover.height) - Scaled(8)) break;
    if (widest > room || grown % 2 == 0) {
      ++recover.width;
    } else {
      ++recover.height;
    }
  }

  info.x = run.Right() + 6;
  Box runPanel{8, 8, info.Right() + 8, 0};
  bar = {6, std::max(run.Bottom(), info.Bottom()) + 6, runPanel.width - 12, bar.height};
  runPanel.height = bar.Bottom() + 8;
  brackets.y = spaces.Bottom() + 6;
  comma.y = brackets.Bottom() + 6;
  const Box options{8, runPanel.Bottom() + 17,
                    std::max({spaces.Right(), brackets.Right(), comma.Right()}) + 8,
                    comma.Bottom() + 13};
  const Box recoverPanel{options.Right() + 18, options.y, recover.Right() + 16,
                         recover.Bottom() + 16};

  Place(spacesBox_, spaces);
  Place(bracketsBox_, brackets);
  Place(commaBox_, comma);
  Place(runButton_, run);
  Place(infoButton_, info);
  Place(progressBar_, bar);
  Place(recoverButton_, recover);
  Place(runPanel_, runPanel);
  Place(optionsPanel_, options);
  Place(recoverPanel_, recoverPanel);
  Place(apostropheLabel_, {120, 72, 2, 13});

  // The status line fits its longest text.
  int statusWidth = 0;
  for (const Text& text : model_.StatusTexts())
    statusWidth = std::max(statusWidth, design(TextSize(statusBar_, font_, WideOf(text)).cx) + 8);
  TEXTMETRICW metrics{};
  {
    const HDC dc = ::GetDC(statusBar_);
    const HGDIOBJ old = ::SelectObject(dc, font_);
    ::GetTextMetricsW(dc, &metrics);
    ::SelectObject(dc, old);
    ::ReleaseDC(statusBar_, dc);
  }
  statusHeight_ = std::max(21, design(metrics.tmHeight) + 8);
  const int width = std::max({300, runPanel.Right() + 8, recoverPanel.Right() + 8, statusWidth});
  const int height =
      std::max(217, std::max(options.Bottom(), recoverPanel.Bottom()) + 17 + statusHeight_);

  // The client area that size, at the window's scale.
  RECT frame{0, 0, Scaled(width), Scaled(height)};
  ::AdjustWindowRectEx(&frame, static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(::GetWindowLongPtrW(window_, GWL_EXSTYLE)));
  ::SetWindowPos(window_, nullptr, 0, 0, frame.right - frame.left, frame.bottom - frame.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

bool MainWindow::TakesKey(const MSG& message) {
  if (message.message != WM_KEYDOWN || message.wParam != VK_RETURN) return false;
  if (message.hwnd != window_ && !::IsChild(window_, message.hwnd)) return false;
  if (::IsWindowEnabled(runButton_)) Run();
  return true;
}

void MainWindow::Run() {
  ::EnableWindow(runButton_, FALSE);
  SetStatus(model_.Texts().working);
  ::UpdateWindow(runButton_);

  ProgressBarSink sink(progressBar_);
  const FormatOptions options{Checked(spacesBox_), Checked(bracketsBox_), Checked(commaBox_)};
  const std::wstring apostrophe = WindowText(apostropheLabel_);
  const WindowModel::After after =
      model_.Run(options, Text(apostrophe.begin(), apostrophe.end()), &sink);

  ::EnableWindow(runButton_, TRUE);
  ::UpdateWindow(runButton_);
  Show(after);
  if (after.formatted) {
    ::SetWindowTextW(window_, L"Kovrel");
    ::EnableWindow(recoverButton_, TRUE);
  }
}

void MainWindow::Recover() { Show(model_.Recover()); }

void MainWindow::Show(const WindowModel::After& after) {
  if (after.progressToZero) ::SendMessageW(progressBar_, PBM_SETPOS, 0, 0);
  SetStatus(model_.Status());
  // A running interval is not restarted.
  if (after.startTimer && !timerRunning_) {
    timerRunning_ = ::SetTimer(window_, kStatusTimer, kStatusInterval, nullptr) != 0;
  }
}

void MainWindow::ShowInfo() {
  const Text text = WindowModel::InfoText(u"" KOVREL_VERSION);
  ::MessageBoxW(window_, Wide(text), L"Kovrel", MB_OK | MB_ICONINFORMATION);
}

void MainWindow::SpacesClicked() {
  const BOOL on = Checked(spacesBox_) ? TRUE : FALSE;
  ::EnableWindow(bracketsBox_, on);
  ::EnableWindow(commaBox_, on);
}

void MainWindow::TimerFired() {
  ::KillTimer(window_, kStatusTimer);
  timerRunning_ = false;
  model_.TimerFired();
  SetStatus(model_.Status());
}

LRESULT CALLBACK MainWindow::Proc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_NCCREATE) {
    auto* self = static_cast<MainWindow*>(reinterpret_cast<CREATESTRUCTW*>(lParam)->lpCreateParams);
    self->window_ = window;
    ::SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<MainWindow*>(::GetWindowLongPtrW(window, GWLP_USERDATA));
  if (self == nullptr || self->statusBar_ == nullptr)
    return ::DefWindowProcW(window, message, wParam, lParam);
  return self->Handle(message, wParam, lParam);
}

LRESULT MainWindow::Handle(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) {
        switch (LOWORD(wParam)) {
          case kRunButton:
            Run();
            return 0;
          case kRecoverButton:
            Recover();
            return 0;
          case kInfoButton:
            ShowInfo();
            return 0;
          case kSpacesBox:
            SpacesClicked();
            return 0;
          default:
            break;
        }
      }
      break;
    case WM_TIMER:
      if (wParam == kStatusTimer) {
        TimerFired();
        return 0;
      }
      break;
    case WM_SIZE: {
      // The status line keeps to the bottom edge, across the full width.
      const int width = LOWORD(lParam);
      const int height = HIWORD(lParam);
      ::MoveWindow(statusBar_, 0, height - Scaled(statusHeight_), width, Scaled(statusHeight_),
                   TRUE);
      return 0;
    }
    case 0x02E0: {  // WM_DPICHANGED: moved to a screen of another scale
      dpi_ = HIWORD(wParam);
      const RECT* suggested = reinterpret_cast<const RECT*>(lParam);
      ::SetWindowPos(window_, nullptr, suggested->left, suggested->top,
                     suggested->right - suggested->left, suggested->bottom - suggested->top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      Layout();
      return 0;
    }
    case WM_DESTROY:
      ::PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return ::DefWindowProcW(window_, message, wParam, lParam);
}

}  // namespace

bool Win32System::Open() {
  for (int attempt = 0; attempt < 10; ++attempt) {
    if (::OpenClipboard(owner_)) return true;
    ::Sleep(20);
  }
  return false;
}

std::optional<Text> Win32System::ReadClipboard() {
  if (!Open()) return std::nullopt;
  std::optional<Text> text = Text();
  if (::IsClipboardFormatAvailable(CF_UNICODETEXT)) {
    const HANDLE data = ::GetClipboardData(CF_UNICODETEXT);
    const auto* units =
        data != nullptr ? static_cast<const char16_t*>(::GlobalLock(data)) : nullptr;
    if (units == nullptr) {
      text.reset();
    } else {
      // Up to its NUL, never past the memory that holds it.
      const size_t most = ::GlobalSize(data) / sizeof(char16_t);
      const TextView all(units, most);
      text->assign(all.substr(0, all.find(u'\0')));
      ::GlobalUnlock(data);
    }
  }
  ::CloseClipboard();
  return text;
}

bool Win32System::ClipboardHoldsOnlyOtherData() {
  if (!Open()) return false;
  const bool other = ::CountClipboardFormats() > 0 && !::IsClipboardFormatAvailable(CF_UNICODETEXT);
  ::CloseClipboard();
  return other;
}

bool Win32System::WriteClipboard(const Text& text) {
  const HGLOBAL data = ::GlobalAlloc(GMEM_MOVEABLE, (text.size() + 1) * sizeof(char16_t));
  if (data == nullptr) return false;
  auto* units = static_cast<char16_t*>(::GlobalLock(data));
  std::copy(text.begin(), text.end(), units);
  units[text.size()] = u'\0';
  ::GlobalUnlock(data);
  if (!Open()) {
    ::GlobalFree(data);
    return false;
  }
  // The clipboard owns the memory once it has taken it.
  const bool written = ::EmptyClipboard() && ::SetClipboardData(CF_UNICODETEXT, data) != nullptr;
  if (!written) ::GlobalFree(data);
  ::CloseClipboard();
  return written;
}

Text Win32System::SystemLanguageName() {
  wchar_t name[128] = {};
  const int length = ::GetLocaleInfoW(::GetSystemDefaultLCID(), LOCALE_SENGLANGUAGE, name, 128);
  if (length <= 1) return Text();
  return Text(name, name + length - 1);
}

int RunWin32Window(HINSTANCE instance, int show) {
  INITCOMMONCONTROLSEX controls{sizeof controls,
                                ICC_STANDARD_CLASSES | ICC_BAR_CLASSES | ICC_PROGRESS_CLASS};
  ::InitCommonControlsEx(&controls);
  Win32System system;
  MainWindow window(instance, system);
  if (!window.Create(show)) {
    ::MessageBoxW(nullptr, L"The window could not be created.", L"Kovrel", MB_OK | MB_ICONERROR);
    return 1;
  }
  MSG message;
  while (::GetMessageW(&message, nullptr, 0, 0) > 0) {
    if (window.TakesKey(message)) continue;
    if (::IsDialogMessageW(window.Handle(), &message)) continue;
    ::TranslateMessage(&message);
    ::DispatchMessageW(&message);
  }
  return static_cast<int>(message.wParam);
}

}  // namespace kovrel
