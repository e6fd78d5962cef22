#include "git_lines.h"

#if defined(_WIN32)
#include <windows.h>

#include <thread>

#include "windows_system.h"
#else
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;
#endif

#include <cerrno>
#include <charconv>
#include <cstring>

#include "paths.h"

namespace kovrel::cli {

namespace fs = std::filesystem;

namespace {

struct GitRun {
  int status = -1;  // the exit status, or -1 where git did not run
  std::string out;
  std::string err;
};

#if defined(_WIN32)
// One argument as CommandLineToArgvW and the C runtime read it back.
std::wstring Quoted(const std::wstring& arg) {
  if (!arg.empty() && arg.find_first_of(L" \t\n\v\"") == std::wstring::npos) return arg;
  std::wstring out = L"\"";
  size_t slashes = 0;
  for (const wchar_t c : arg) {
    if (c == L'\\') {
      ++slashes;
      continue;
    }
    // Backslashes before a quote are doubled, and the quote escaped.
    out.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
    slashes = 0;
    out.push_back(c);
  }
  out.append(2 * slashes, L'\\');
  return out + L"\"";
}

// Drains one pipe into a string.
void Drain(HANDLE pipe, std::string& sink) {
  char buffer[65536];
  DWORD got = 0;
  while (::ReadFile(pipe, buffer, sizeof buffer, &got, nullptr) && got > 0)
    sink.append(buffer, got);
}

// Runs git with args and collects what it writes. The arguments are quoted
// for the C runtime's reading, so names reach git as they are.
GitRun RunGit(const std::vector<std::string>& args) {
  GitRun run;
  std::wstring line = L"git";
  for (const std::string& arg : args) line += L" " + Quoted(WideOf(arg));
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE outRead = nullptr;
  HANDLE outWrite = nullptr;
  HANDLE errRead = nullptr;
  HANDLE errWrite = nullptr;
  if (!::CreatePipe(&outRead, &outWrite, &inherit, 0)) return run;
  if (!::CreatePipe(&errRead, &errWrite, &inherit, 0)) {
    ::CloseHandle(outRead);
    ::CloseHandle(outWrite);
    return run;
  }
  // Only the writing ends go to git.
  ::SetHandleInformation(outRead, HANDLE_FLAG_INHERIT, 0);
  ::SetHandleInformation(errRead, HANDLE_FLAG_INHERIT, 0);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = ::GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = outWrite;
  startup.hStdError = errWrite;
  PROCESS_INFORMATION process{};
  const bool started = ::CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE,
                                        CREATE_NO_WINDOW, nullptr, nullptr, &startup, &process);
  ::CloseHandle(outWrite);
  ::CloseHandle(errWrite);
  if (started) {
    // Both pipes are read as they fill, so that neither blocks git.
    std::thread errors([&] { Drain(errRead, run.err); });
    Drain(outRead, run.out);
    errors.join();
    ::WaitForSingleObject(process.hProcess, INFINITE);
    DWORD status = 0;
    if (::GetExitCodeProcess(process.hProcess, &status)) run.status = static_cast<int>(status);
    ::CloseHandle(process.hProcess);
    ::CloseHandle(process.hThread);
  }
  ::CloseHandle(outRead);
  ::CloseHandle(errRead);
  return run;
}
#else
// Runs git with args (no shell: names reach it as they are) and collects
// what it writes.
GitRun RunGit(const std::vector<std::string>& args) {
  GitRun run;
  int out[2];
  int err[2];
  if (::pipe2(out, O_CLOEXEC) != 0) return run;
  if (::pipe2(err, O_CLOEXEC) != 0) {
    ::close(out[0]);
    ::close(out[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
  std::vector<char*> argv{const_cast<char*>("git")};
  for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
  argv.push_back(nullptr);
  pid_t pid = 0;
  const int spawned = ::posix_spawnp(&pid, "git", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(out[1]);
  ::close(err[1]);
  if (spawned == 0) {
    // Both pipes are read as they fill, so that neither blocks git.
    pollfd fds[2] = {{out[0], POLLIN, 0}, {err[0], POLLIN, 0}};
    std::string* sinks[2] = {&run.out, &run.err};
    int open = 2;
    char buffer[65536];
    while (open > 0) {
      // A signal that interrupts the wait must not leave git blocked on a
      // full pipe while we wait for it to end.
      if (::poll(fds, 2, -1) < 0) {
        if (errno == EINTR) continue;
        break;
      }
      for (int k = 0; k < 2; ++k) {
        if (fds[k].fd < 0 || fds[k].revents == 0) continue;
        const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
        if (got > 0) {
          sinks[k]->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          fds[k].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out[0]);
  ::close(err[0]);
  return run;
}
#endif

std::string FirstLine(const std::string& text) {
  std::string line = text.substr(0, text.find('\n'));
  return line.empty() ? "git failed" : line;
}

}  // namespace

std::vector<LineRange> AddedRanges(std::string_view diff) {
  std::vector<LineRange> ranges;
  for (size_t at = 0; at < diff.size();) {
    const size_t end = std::min(diff.find('\n', at), diff.size());
    const std::string_view line = diff.substr(at, end - at);
    at = end + 1;
    if (!line.starts_with("@@ -")) continue;
    const size_t plus = line.find(" +");
    if (plus == std::string_view::npos) continue;
    const char* first = line.data() + plus + 2;
    const char* last = line.data() + line.size();
    size_t start = 0;
    size_t count = 1;
    auto [next, error] = std::from_chars(first, last, start);
    if (error != std::errc()) continue;
    if (next < last && *next == ',') std::from_chars(next + 1, last, count);
    if (count > 0 && start > 0) ranges.push_back({start, start + count - 1});
  }
  return ranges;
}

std::optional<Error> ChangedLinesOf(const fs::path& file, const GitChanges& changes,
                                    ChangedLines& changed) {
  changed = {};
  const fs::path folder = file.has_parent_path() ? file.parent_path() : fs::path(".");
  const std::string name = Utf8Of(file.filename());
  // A file git does not track has no lines in a diff.
  const GitRun tracked = RunGit({"-C", Utf8Of(folder), "ls-files", "--error-unmatch", "--", name});
  if (tracked.status < 0) return Error{"cannot run git: is it installed?"};
  if (tracked.status != 0) {
    if (tracked.err.find("did not match") == std::string::npos)
      return Error{"git: " + FirstLine(tracked.err)};
    changed.all = !changes.staged;
    return std::nullopt;
  }
  std::vector<std::string> args = {"-C",  Utf8Of(folder), "diff",
                                   "-U0", "--no-color",   "--no-ext-diff"};
  if (changes.staged) {
    args.push_back("--cached");
  } else {
    args.push_back("--end-of-options");
    args.push_back(changes.revision);
  }
  args.push_back("--");
  args.push_back(name);
  const GitRun diff = RunGit(args);
  if (diff.status != 0) return Error{"git: " + FirstLine(diff.err)};
  changed.lines = AddedRanges(diff.out);
  return std::nullopt;
}

}  // namespace kovrel::cli
