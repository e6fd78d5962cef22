// Helpers for bench/run.sh: writes the generated scripts and measures a
// command's wall time and peak memory.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "script_generator.h"

namespace {

int Usage() {
  std::cerr << "usage: kovrel_bench generate PATH MEGABYTES jass|zinc\n"
               "       kovrel_bench shape NAME PATH BYTES\n"
               "       kovrel_bench measure RUNS -- COMMAND [ARG]...\n"
               "       kovrel_bench lsp RUNS KOVREL-FORMAT FILE\n";
  return 2;
}

bool Save(const std::string& path, const std::string& text) {
  std::ofstream file(path, std::ios::binary);
  file << text;
  return static_cast<bool>(file);
}

// Runs the command RUNS times with its output thrown away; prints the best
// wall time in seconds and the largest peak resident size in kilobytes.
int Measure(int runs, char** command) {
  double best = 1e30;
  long peak = 0;
  for (int run = 0; run < runs; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const pid_t pid = ::fork();
    if (pid == 0) {
      // Warnings about the scripts' blocks are not what is measured; a
      // failure still shows in the exit status.
      const int null = ::open("/dev/null", O_WRONLY);
      ::dup2(null, STDOUT_FILENO);
      ::dup2(null, STDERR_FILENO);
      ::execvp(command[0], command);
      std::_Exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!WIFEXITED(status) || WEXITSTATUS(status) > 1) {
      std::cerr << "kovrel_bench: " << command[0] << " failed\n";
      return 1;
    }
    best = std::min(best, seconds);
    peak = std::max(peak, usage.ru_maxrss);
  }
  std::printf("%.4f %ld\n", best, peak);
  return 0;
}

std::string Framed(const nlohmann::json& message) {
  const std::string body = message.dump();
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

// A language server on the other end of two pipes.
class Server {
 public:
  explicit Server(const char* formatter) {
    int in[2];
    int out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) std::exit(1);
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      ::close(in[1]);
      ::close(out[0]);
      ::execl(formatter, formatter, "--lsp", static_cast<char*>(nullptr));
      std::_Exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
  }
  ~Server() {
    ::close(to_);
    ::waitpid(pid_, nullptr, 0);
    ::close(from_);
  }
  void Send(const nlohmann::json& message) { SendRaw(Framed(message)); }
  void SendRaw(const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = ::write(to_, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) std::exit(1);
      done += static_cast<size_t>(wrote);
    }
  }
  // The next message whose method (or, for a response, id) is wanted;
  // arrived, when given, is set to when its last byte came (before the
  // client reads its JSON, which for a map script's edits takes longer than
  // the server took to write them).
  nlohmann::json Next(const nlohmann::json& wanted,
                      std::chrono::steady_clock::time_point* arrived = nullptr) {
    for (;;) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1));
        if (buffer_.size() >= end + 4 + length) {
          if (arrived != nullptr) *arrived = std::chrono::steady_clock::now();
          nlohmann::json message = nlohmann::json::parse(buffer_.substr(end + 4, length));
          buffer_.erase(0, end + 4 + length);
          if (message.value("method", nlohmann::json()) == wanted ||
              message.value("id", nlohmann::json()) == wanted)
            return message;
          continue;
        }
      }
      char chunk[1 << 16];
      const ssize_t got = ::read(from_, chunk, sizeof chunk);
      if (got <= 0) {
        std::cerr << "kovrel_bench: the server stopped\n";
        std::exit(1);
      }
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

 private:
  pid_t pid_;
  int to_;
  int from_;
  std::string buffer_;
};

// The language server on a file: prints the best time from sending a
// formatting request to the last byte of its answer (and, last, that time
// for the first request after the file opened), the best time from a change to
// its diagnostics (the quiet time the server waits for more typing
// included), the number of edits, and what one typed character costs near
// the top and near the end of the file (incremental changes, in
// microseconds).
int MeasureLsp(int runs, const char* formatter, const char* path) {
  std::ifstream file(path, std::ios::binary);
  std::stringstream bytes;
  bytes << file.rdbuf();
  const std::string text = bytes.str();
  const std::string uri = std::string("file://") + path;
  Server server(formatter);
  int id = 0;
  server.Send({{"jsonrpc", "2.0"},
               {"id", ++id},
               {"method", "initialize"},
               {"params", {{"capabilities", nlohmann::json::object()}}}});
  server.Next(id);
  server.Send(
      {{"jsonrpc", "2.0"}, {"method", "initialized"}, {"params", nlohmann::json::object()}});
  server.Send({{"jsonrpc", "2.0"},
               {"method", "textDocument/didOpen"},
               {"params",
                {{"textDocument",
                  {{"uri", uri}, {"languageId", "jass"}, {"version", 1}, {"text", text}}}}}});
  server.Next("textDocument/publishDiagnostics");
  double format = 1e30;
  double first = 0;  // the first request after opening meets fresh memory
  double diagnostics = 1e30;
  size_t edits = 0;
  using nlohmann::json;
  const json document = {{"uri", uri}};
  const json options = {{"tabSize", 4}, {"insertSpaces", true}};
  for (int run = 0; run < runs; ++run) {
    auto start = std::chrono::steady_clock::now();
    const json params = {{"textDocument", document}, {"options", options}};
    server.Send({{"jsonrpc", "2.0"},
                 {"id", ++id},
                 {"method", "textDocument/formatting"},
                 {"params", params}});
    std::chrono::steady_clock::time_point answered;
    edits = server.Next(id, &answered)["result"].size();
    const double took = std::chrono::duration<double>(answered - start).count();
    if (run == 0) first = took;
    format = std::min(format, took);
    start = std::chrono::steady_clock::now();
    const json change = {{"textDocument", {{"uri", uri}, {"version", run + 2}}},
                         {"contentChanges", json::array({json{{"text", text}}})}};
    server.Send({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}, {"params", change}});
    server.Next("textDocument/publishDiagnostics");
    diagnostics =
        std::min(diagnostics,
                 std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  // Characters typed one change at a time; a request after them tells when
  // the server has taken them all.
  const size_t lines = static_cast<size_t>(std::count(text.begin(), text.end(), '\n'));
  int version = runs + 2;
  auto typing = [&](size_t line) {
    constexpr int kKeys = 2000;
    double best = 1e30;
    for (int run = 0; run < runs; ++run) {
      std::string framed;
      for (int key = 0; key < kKeys; ++key) {
        const json at = {{"line", line}, {"character", 0}};
        const json change = {
            {"textDocument", {{"uri", uri}, {"version", ++version}}},
            {"contentChanges", json::array({json{{"range", {{"start", at}, {"end", at}}},
                                                 {"text", key % 2 == 0 ? "x" : ""}}})}};
        framed +=
            Framed({{"jsonrpc", "2.0"}, {"method", "textDocument/didChange"}, {"params", change}});
      }
      const auto start = std::chrono::steady_clock::now();
      server.SendRaw(framed);
      server.Send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "no/such"}});
      server.Next(id);
      best = std::min(
          best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    return best / kKeys * 1e6;
  };
  const double top = typing(5);
  const double end = typing(lines > 5 ? lines - 5 : 0);
  server.Send({{"jsonrpc", "2.0"}, {"id", ++id}, {"method", "shutdown"}});
  server.Next(id);
  server.Send({{"jsonrpc", "2.0"}, {"method", "exit"}});
  std::printf("%.4f %.4f %zu %.1f %.1f %.4f\n", format, diagnostics, edits, top, end, first);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  if (verb == "generate" && argc == 5) {
    const size_t bytes = static_cast<size_t>(std::atof(argv[3]) * 1024 * 1024);
    return Save(argv[2], kovrel::bench::MakeScript(bytes, std::string(argv[4]) == "zinc")) ? 0 : 1;
  }
  if (verb == "shape" && argc == 5) {
    return Save(argv[3], kovrel::bench::MakeShape(argv[2], std::stoul(argv[4]))) ? 0 : 1;
  }
  if (verb == "measure" && argc >= 5 && std::string(argv[3]) == "--") {
    return Measure(std::atoi(argv[2]), argv + 4);
  }
  if (verb == "lsp" && argc == 5) return MeasureLsp(std::atoi(argv[2]), argv[3], argv[4]);
  return Usage();
}
