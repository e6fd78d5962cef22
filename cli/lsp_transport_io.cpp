#include <poll.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include "lsp_transport.h"

namespace kovrel::cli {

struct StandardInput::System {};

StandardInput::StandardInput() = default;
StandardInput::~StandardInput() = default;

bool StandardInput::Wait(int timeoutMs) {
  pollfd wait{STDIN_FILENO, POLLIN, 0};
  const int ready = ::poll(&wait, 1, timeoutMs);
  if (ready < 0) return errno != EINTR;
  return ready > 0;
}

long long StandardInput::Read(char* to, size_t room) { return ::read(STDIN_FILENO, to, room); }

bool WriteOut(std::string_view bytes) {
  // A client that goes away shows as a failed write, not a killed server.
  static const bool ignored = ::signal(SIGPIPE, SIG_IGN) != SIG_ERR;
  (void)ignored;
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t wrote = ::write(STDOUT_FILENO, bytes.data() + done, bytes.size() - done);
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace kovrel::cli
