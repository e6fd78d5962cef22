/*
 * Starts git, found through PATH, with its standard output and error redirected into two pipes,
 * and gathers both before collecting the exit status. The parent's own writing ends are closed
 * before reading starts, since a pipe reports its end only once no writer is left.
 */
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

#include "git_run.h"

extern char** environ;

namespace kovrel::cli {

GitRun RunGit(const std::vector<std::string>& args) {
  GitRun run;
  int out[2];
  int err[2];
  // Close-on-exec keeps these descriptors out of git; the copies dup2 makes onto 1 and 2 lose the
  // flag and stay open.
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
  // The pointers borrow from args, which outlives the spawn.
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
        // A hang-up without data also sets revents; the read then returns 0 and ends that pipe.
        if (fds[k].fd < 0 || fds[k].revents == 0) continue;
        const ssize_t got = ::read(fds[k].fd, buffer, sizeof buffer);
        if (got > 0) {
          sinks[k]->append(buffer, static_cast<size_t>(got));
        } else if (got == 0 || errno != EINTR) {
          // poll skips negative descriptors; the pipe itself is closed after the loop.
          fds[k].fd = -1;
          --open;
        }
      }
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    // An exit with 1 gives 1; death by a signal gives -1, as when git did not start.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::close(out[0]);
  ::close(err[0]);
  return run;
}

}  // namespace kovrel::cli
