#include <io.h>

#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lsp_transport.h"

namespace kovrel::cli {

namespace {

// Windows has no wait with a timeout that works for every kind of standard
// input (a console, a pipe, a file; under Wine a pipe may not say it is
// one): a thread reads, and the server waits for what it hands over.
class InputThread {
 public:
  static std::shared_ptr<InputThread> Start(int fd) {
    auto input = std::make_shared<InputThread>();
    // Detached: a read of standard input cannot be called off, and the
    // program may end while it waits. It keeps the state alive itself.
    std::thread([input, fd] { input->ReadAll(fd); }).detach();
    return input;
  }

  // Whether input or its end came within timeout (forever when negative).
  bool Wait(int timeoutMs) {
    std::unique_lock lock(mutex_);
    auto ready = [&] { return !pending_.empty() || ended_; };
    if (timeoutMs < 0) {
      changed_.wait(lock, ready);
      return true;
    }
    return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), ready);
  }

  // Up to room bytes of what came; 0 at the end.
  long long Take(char* to, size_t room) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return !pending_.empty() || ended_; });
    const size_t taken = std::min(room, pending_.size());
    std::memcpy(to, pending_.data(), taken);
    pending_.erase(0, taken);
    changed_.notify_all();
    return static_cast<long long>(taken);
  }

 private:
  void ReadAll(int fd) {
    std::string block(1 << 16, '\0');
    for (;;) {
      const int got = ::_read(fd, block.data(), static_cast<unsigned>(block.size()));
      std::unique_lock lock(mutex_);
      if (got <= 0) {
        ended_ = true;
        changed_.notify_all();
        return;
      }
      // Held back while the server has much to take, as a pipe would.
      changed_.wait(lock, [&] { return pending_.size() < (8 << 20); });
      pending_.append(block.data(), static_cast<size_t>(got));
      changed_.notify_all();
    }
  }

  std::mutex mutex_;
  std::condition_variable changed_;
  std::string pending_;
  bool ended_ = false;
};

}  // namespace

struct StandardInput::System {
  std::shared_ptr<InputThread> thread = InputThread::Start(0);
};

StandardInput::StandardInput() : system_(std::make_unique<System>()) {}
StandardInput::~StandardInput() = default;

bool StandardInput::Wait(int timeoutMs) { return system_->thread->Wait(timeoutMs); }

long long StandardInput::Read(char* to, size_t room) { return system_->thread->Take(to, room); }

bool WriteOut(std::string_view bytes) {
  for (size_t done = 0; done < bytes.size();) {
    const int wrote = ::_write(1, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
    if (wrote < 0 && errno == EINTR) continue;
    if (wrote <= 0) return false;
    done += static_cast<size_t>(wrote);
  }
  return true;
}

}  // namespace kovrel::cli
