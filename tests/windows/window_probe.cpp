// Tells what the Kovrel window shows, for its end-to-end test under Wine:
// the captions of its buttons and check boxes, the status line, which
// controls are enabled and where each stands in the window (for a click),
// one "name=value" line each, in UTF-8. With "close", closes the window as
// its close button would.

#include <windows.h>

#include <cstdio>
#include <string>

namespace {

std::string Utf8(const std::wstring& text) {
  const int size = ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
  std::string out(static_cast<size_t>(size), '\0');
  ::WideCharToMultiByte(CP_UTF8, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
  return out;
}

std::wstring TextOf(HWND control) {
  wchar_t text[512] = {};
  // WM_GETTEXT is carried between processes; a time limit for a window
  // that is busy formatting.
  DWORD_PTR length = 0;
  ::SendMessageTimeoutW(control, WM_GETTEXT, 512, reinterpret_cast<LPARAM>(text), SMTO_BLOCK, 5000,
                        &length);
  return text;
}

BOOL CALLBACK Print(HWND control, LPARAM) {
  const int id = ::GetDlgCtrlID(control);
  const char* name = nullptr;
  switch (id) {
    case 101:
      name = "run";
      break;
    case 102:
      name = "info";
      break;
    case 103:
      name = "recover";
      break;
    case 104:
      name = "spaces";
      break;
    case 105:
      name = "brackets";
      break;
    case 106:
      name = "comma";
      break;
    case 108:
      name = "status";
      break;
    default:
      return TRUE;
  }
  RECT box;
  ::GetWindowRect(control, &box);
  ::MapWindowPoints(nullptr, ::GetAncestor(control, GA_ROOT), reinterpret_cast<POINT*>(&box), 2);
  std::printf("%s=%s\n%s-enabled=%d\n%s-center=%ld %ld\n", name, Utf8(TextOf(control)).c_str(),
              name, ::IsWindowEnabled(control) ? 1 : 0, name, (box.left + box.right) / 2,
              (box.top + box.bottom) / 2);
  return TRUE;
}

}  // namespace

int main(int argc, char** argv) {
  const HWND window = ::FindWindowW(L"KovrelWindow", nullptr);
  if (window == nullptr) {
    std::fputs("no Kovrel window\n", stderr);
    return 1;
  }
  if (argc > 1 && std::string(argv[1]) == "close") {
    ::PostMessageW(window, WM_CLOSE, 0, 0);
    return 0;
  }
  std::printf("title=%s\n", Utf8(TextOf(window)).c_str());
  ::EnumChildWindows(window, Print, 0);
  return 0;
}
