// Tells what the Kovrel window shows, for its end-to-end test under Wine:
// the captions of its buttons and check boxes, the status line, which
// controls are enabled and where each stands in the window (for a click),
// one "name=value" line each, in UTF-8. With "layout", checks the layout's
// rules; with "close", closes the window as its close button would.

#include <windows.h>

#include <cstdio>
#include <string>
#include <vector>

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

// A rectangle in the window's client coordinates.
RECT InWindow(HWND control, HWND window) {
  RECT box;
  ::GetWindowRect(control, &box);
  ::MapWindowPoints(nullptr, window, reinterpret_cast<POINT*>(&box), 2);
  return box;
}

bool Within(const RECT& inner, const RECT& outer) {
  return inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right &&
         inner.bottom <= outer.bottom;
}

bool Overlap(const RECT& a, const RECT& b) {
  return a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;
}

// The layout's rules: the client area at least the designed 300 x 217 at
// the window's scale; every visible control inside its parent; visible
// siblings apart; the status line along the whole bottom edge. Prints each
// rule broken, or "layout=ok".
int CheckLayout(HWND window) {
  int broken = 0;
  RECT client;
  ::GetClientRect(window, &client);
  const int dpi = ::GetDeviceCaps(::GetDC(window), LOGPIXELSY);
  if (client.right < ::MulDiv(300, dpi, 96) || client.bottom < ::MulDiv(217, dpi, 96)) {
    std::printf("layout: client area %ld x %ld at %d dpi\n", client.right, client.bottom, dpi);
    ++broken;
  }
  std::vector<HWND> controls;
  ::EnumChildWindows(
      window,
      [](HWND control, LPARAM all) -> BOOL {
        if (::IsWindowVisible(control))
          reinterpret_cast<std::vector<HWND>*>(all)->push_back(control);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&controls));
  for (const HWND control : controls) {
    const HWND parent = ::GetParent(control);
    RECT room;
    ::GetClientRect(parent, &room);
    ::MapWindowPoints(parent, window, reinterpret_cast<POINT*>(&room), 2);
    if (!Within(InWindow(control, window), room)) {
      std::printf("layout: control %d lies outside its parent\n", ::GetDlgCtrlID(control));
      ++broken;
    }
    for (const HWND other : controls) {
      if (other < control && ::GetParent(other) == parent &&
          Overlap(InWindow(control, window), InWindow(other, window))) {
        std::printf("layout: controls %d and %d overlap\n", ::GetDlgCtrlID(control),
                    ::GetDlgCtrlID(other));
        ++broken;
      }
    }
  }
  const RECT status = InWindow(::GetDlgItem(window, 108), window);
  if (status.left != 0 || status.right != client.right || status.bottom != client.bottom) {
    std::printf("layout: the status line does not run along the bottom edge\n");
    ++broken;
  }
  if (broken == 0) std::printf("layout=ok\n");
  return broken == 0 ? 0 : 1;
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
  if (argc > 1 && std::string(argv[1]) == "layout") return CheckLayout(window);
  std::printf("title=%s\ndpi=%d\n", Utf8(TextOf(window)).c_str(),
              ::GetDeviceCaps(::GetDC(window), LOGPIXELSY));
  ::EnumChildWindows(window, Print, 0);
  return 0;
}
