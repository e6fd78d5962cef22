#include "lsp_server.h"

#if defined(_WIN32)
#include <io.h>
#include <windows.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#else
#include <poll.h>
#include <signal.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <functional>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "format_job.h"
#include "kovrel/line_index.h"
#include "kovrel/outline.h"
#include "kovrel/script_traits.h"
#include "kovrel/typing.h"
#include "kovrel/utf8.h"
#include "lsp_text.h"
#include "paths.h"
#include "runner.h"
#include "unified_diff.h"

namespace kovrel::cli {

namespace {

using json = nlohmann::json;
using Clock = std::chrono::steady_clock;

// JSON-RPC's error codes and the protocol's.
constexpr int kParseError = -32700;
constexpr int kInvalidRequest = -32600;
constexpr int kMethodNotFound = -32601;
constexpr int kInvalidParams = -32602;
constexpr int kInternalError = -32603;
constexpr int kServerNotInitialized = -32002;

// Diagnostics wait this long after the last change, so that typing does not
// format the script again at every key.
constexpr auto kQuietTime = std::chrono::milliseconds(300);
// Headers are short; a body is at most this large (no script comes near).
constexpr size_t kLongestHeader = 64 << 10;
constexpr size_t kLargestBody = 64 << 20;

// Editors keep a server's standard error as its log.
void Log(const std::string& message) { std::cerr << "kovrel-format: " << message << std::endl; }

#if defined(_WIN32)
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
#endif

// Reads messages framed by their Content-Length header. A body is taken as
// its bytes come, never reserved from the header alone, and the header is
// searched once: the cost is linear in the input, junk included.
class MessageReader {
 public:
  explicit MessageReader(int fd) : fd_(fd) {
#if defined(_WIN32)
    input_ = InputThread::Start(fd);
#endif
  }

  // Waits up to timeout (forever when negative) for input and reads what
  // there is; false at the end of the input or on an error.
  bool Fill(int timeoutMs) {
    if (!Ready(timeoutMs)) return true;
    if (start_ > 0 && start_ >= buffer_.size() / 2) {
      buffer_.erase(0, start_);
      searched_ -= std::min(searched_, start_);
      start_ = 0;
    }
    const size_t had = buffer_.size();
    buffer_.resize(had + (1 << 20));
#if defined(_WIN32)
    const long long got = input_->Take(buffer_.data() + had, buffer_.size() - had);
#else
    const ssize_t got = ::read(fd_, buffer_.data() + had, buffer_.size() - had);
#endif
    buffer_.resize(had + static_cast<size_t>(std::max<long long>(got, 0)));
    if (got < 0) return errno == EINTR || errno == EAGAIN;
    return got > 0;
  }

  // Whether input is there within timeout (forever when negative); also
  // true at the end or on an error, which the read then reports.
  bool Ready(int timeoutMs) {
#if defined(_WIN32)
    return input_->Wait(timeoutMs);
#else
    pollfd wait{fd_, POLLIN, 0};
    const int ready = ::poll(&wait, 1, timeoutMs);
    if (ready < 0) return errno != EINTR;
    return ready > 0;
#endif
  }

  struct Message {
    std::string body;
    bool tooLarge = false;  // its body was passed over unread
  };

  // The next whole message, when one is there. A bad header is logged and
  // skipped up to the next header that may be good.
  std::optional<Message> Next() {
    for (;;) {
      if (passing_ > 0) {
        // The body of a message too large to take, dropped as it comes.
        const size_t dropped = std::min(passing_, buffer_.size() - start_);
        start_ += dropped;
        passing_ -= dropped;
        if (passing_ > 0) return std::nullopt;
        return Message{{}, true};
      }
      const size_t end = buffer_.find("\r\n\r\n", std::max(start_, searched_));
      if (end == std::string::npos) {
        // The four bytes may yet be completed by the next read.
        searched_ = std::max(start_, buffer_.size() >= 3 ? buffer_.size() - 3 : 0);
        if (buffer_.size() - start_ <= kLongestHeader) return std::nullopt;
        Skip("a message header that does not end; skipped");
        continue;
      }
      const std::optional<size_t> length =
          ContentLength(std::string_view(buffer_).substr(start_, end - start_));
      if (!length) {
        Skip("a message header without a usable Content-Length; skipped");
        continue;
      }
      skipping_ = false;
      if (*length > kLargestBody) {
        Log("a message of " + std::to_string(*length) + " bytes, over 64 MB; passed over");
        start_ = end + 4;
        searched_ = start_;
        passing_ = *length;
        continue;
      }
      if (buffer_.size() - (end + 4) < *length) return std::nullopt;
      Message message{buffer_.substr(end + 4, *length)};
      start_ = end + 4 + *length;
      searched_ = start_;
      return message;
    }
  }

 private:
  static std::optional<size_t> ContentLength(std::string_view header) {
    constexpr std::string_view kName = "content-length:";
    std::optional<size_t> length;
    while (!header.empty()) {
      const size_t end = std::min(header.find("\r\n"), header.size());
      std::string_view line = header.substr(0, end);
      header.remove_prefix(std::min(end + 2, header.size()));
      if (line.size() < kName.size()) continue;
      bool named = true;
      for (size_t i = 0; i < kName.size(); ++i)
        named = named && std::tolower(static_cast<unsigned char>(line[i])) == kName[i];
      if (!named) continue;
      line.remove_prefix(kName.size());
      while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
      while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
      size_t value = 0;
      const auto [at, error] = std::from_chars(line.data(), line.data() + line.size(), value);
      if (error != std::errc() || at != line.data() + line.size() || line.empty())
        return std::nullopt;
      length = value;
    }
    return length;
  }

  // Past the start of a bad header to the next "Content-Length:", which
  // may stand in the same block (bytes before a good header); logged once
  // for a run of bad ones.
  void Skip(const char* why) {
    if (!skipping_) Log(why);
    skipping_ = true;
    const size_t next = buffer_.find("Content-Length:", start_ + 1);
    start_ = next == std::string::npos ? buffer_.size() : next;
  }

  int fd_;
#if defined(_WIN32)
  std::shared_ptr<InputThread> input_;
#endif
  std::string buffer_;
  size_t start_ = 0;     // where the unread part of buffer_ begins
  size_t searched_ = 0;  // no header ends before this
  size_t passing_ = 0;   // bytes of a body too large, still to drop
  bool skipping_ = false;
};

// What on-type formatting learnt of a document's lines, for the settings
// it was learnt with.
struct Typing {
  RunSettings settings;
  TypedLines lines;
};

struct Document {
  DocumentText text;
  std::optional<Typing> typing;
  json version;
  std::optional<std::filesystem::path> path;
  std::optional<Clock::time_point> diagnoseAt;  // when its diagnostics are due
  // A change was refused: the client's text may differ from ours, so no
  // edit goes out until the document is opened again or sent whole.
  bool outOfStep = false;
};

// A request's params were not what the method takes.
struct BadParams {
  std::string message;
};

class Server {
 public:
  Server(const Arguments& args, int out) : args_(args), out_(out) {}

  // Handles one message; false once the client asks the server to exit.
  bool Handle(const std::string& body) {
    json message;
    try {
      message = json::parse(body, nullptr, false);
    } catch (const std::bad_alloc&) {
      ReplyError(nullptr, kInternalError, "not enough memory to read the message");
      return true;
    }
    if (message.is_discarded()) {
      ReplyError(nullptr, kParseError, "the message is not JSON");
      return true;
    }
    const bool isRequest = message.is_object() && message.contains("id");
    const json id = isRequest ? message["id"] : json();
    if (!message.is_object() || !message.contains("method") || !message["method"].is_string()) {
      // A response to a request of ours (none are sent) or nonsense.
      const bool response = isRequest && (message.contains("result") || message.contains("error"));
      if (isRequest && !response) {
        ReplyError(id, kInvalidRequest, "a request needs a method");
      } else if (!response) {
        Log("a message that is neither a request nor a notification; ignored");
      }
      return true;
    }
    const std::string method = message["method"];
    static const json kNoParams = json::object();
    // A reference: a document's whole text may be in it.
    const json& params = message.contains("params") ? message["params"] : kNoParams;
    if (method == "exit") return false;
    try {
      if (isRequest) {
        Request(id, method, params);
      } else {
        Notification(method, params);
      }
    } catch (const BadParams& bad) {
      if (isRequest) ReplyError(id, kInvalidParams, bad.message);
      Log(method + ": " + bad.message);
    } catch (const json::exception& bad) {
      if (isRequest) ReplyError(id, kInvalidParams, bad.what());
      Log(method + ": " + bad.what());
    } catch (const std::bad_alloc&) {
      if (isRequest) ReplyError(id, kInternalError, "not enough memory");
      Log(method + ": not enough memory");
    }
    return true;
  }

  // Publishes the diagnostics that are due; the milliseconds until the next
  // are due, or -1 when none wait.
  int PublishDue() {
    const Clock::time_point now = Clock::now();
    std::optional<Clock::time_point> next;
    for (auto& [uri, document] : documents_) {
      if (!document.diagnoseAt) continue;
      if (*document.diagnoseAt <= now) {
        document.diagnoseAt.reset();
        PublishDiagnostics(uri, document);
      } else if (!next || *document.diagnoseAt < *next) {
        next = document.diagnoseAt;
      }
    }
    if (!next) return -1;
    const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
    return static_cast<int>(std::max<std::chrono::milliseconds::rep>(wait.count(), 0));
  }

  // A message that could not be read at all.
  void Unreadable(const std::string& why) { ReplyError(nullptr, kParseError, why); }

  int ExitStatus() const { return state_ == State::ShutDown ? 0 : 1; }
  bool Broken() const { return broken_; }

 private:
  enum class State { Starting, Running, ShutDown };

  void Request(const json& id, const std::string& method, const json& params) {
    if (state_ == State::Starting && method != "initialize") {
      ReplyError(id, kServerNotInitialized, "initialize comes first");
      return;
    }
    if (state_ == State::ShutDown) {
      ReplyError(id, kInvalidRequest, "the server is shut down");
      return;
    }
    if (method == "initialize") {
      if (state_ != State::Starting) {
        ReplyError(id, kInvalidRequest, "initialize came already");
        return;
      }
      Reply(id, Initialize(params));
      state_ = State::Running;
    } else if (method == "shutdown") {
      state_ = State::ShutDown;
      Reply(id, nullptr);
    } else if (method == "textDocument/formatting") {
      ReplyWritten(id, Format(params, false));
    } else if (method == "textDocument/rangeFormatting") {
      ReplyWritten(id, Format(params, true));
    } else if (method == "textDocument/onTypeFormatting") {
      Reply(id, FormatOnType(params));
    } else if (method == "textDocument/documentSymbol") {
      Reply(id, Symbols(params));
    } else if (method == "textDocument/foldingRange") {
      Reply(id, FoldingRanges(params));
    } else {
      ReplyError(id, kMethodNotFound, "no method " + method);
    }
  }

  void Notification(const std::string& method, const json& params) {
    if (state_ != State::Running) return;
    if (method == "textDocument/didOpen") {
      const json& item = params.at("textDocument");
      const std::string uri = item.at("uri");
      Document opened;
      opened.text.Assign(item.at("text").get_ref<const std::string&>());
      opened.version = VersionOf(item.value("version", json()));
      opened.path = PathOfUri(uri);
      opened.diagnoseAt = Clock::now();
      documents_[uri] = std::move(opened);
    } else if (method == "textDocument/didChange") {
      const std::string uri = params.at("textDocument").at("uri");
      Document& document = Find(uri);
      // All of a notification's changes, or none: each is read and checked
      // before the first is applied. (A range is refused only where it ends
      // before it starts, which its positions alone tell.)
      struct Change {
        const std::string* text;
        std::optional<std::pair<Position, Position>> range;
      };
      std::vector<Change> changes;
      json version;
      try {
        version = VersionOf(params["textDocument"].value("version", json()));
        for (const json& change : params.at("contentChanges")) {
          Change read{&change.at("text").get_ref<const std::string&>(), std::nullopt};
          if (change.contains("range")) {
            const Position from = PositionOf(change["range"].at("start"));
            const Position to = PositionOf(change["range"].at("end"));
            if (to.line < from.line || (to.line == from.line && to.character < from.character))
              throw BadParams{"a change whose range ends before it starts"};
            read.range.emplace(from, to);
          }
          changes.push_back(read);
        }
      } catch (...) {
        if (!document.outOfStep) {
          document.outOfStep = true;
          Notify("window/logMessage",
                 {{"type", 1},
                  {"message", "Kovrel: " + uri +
                                  ": a change could not be applied, so the text here may differ "
                                  "from the editor's; it is not formatted until it is opened "
                                  "again or sent whole"}});
        }
        throw;
      }
      for (const Change& change : changes) {
        if (change.range) {
          document.text.Replace(change.range->first, change.range->second, *change.text,
                                encoding_);
        } else {
          document.text.Assign(*change.text);
          document.outOfStep = false;
        }
      }
      if (document.typing) document.typing->lines.Changed(document.text.TakeChangedFrom());
      document.version = version;
      document.diagnoseAt = Clock::now() + kQuietTime;
    } else if (method == "textDocument/didClose") {
      const std::string uri = params.at("textDocument").at("uri");
      Find(uri);
      documents_.erase(uri);
      Notify("textDocument/publishDiagnostics", {{"uri", uri}, {"diagnostics", json::array()}});
    }
    // Other notifications ($/cancelRequest, didSave, ...) ask for nothing.
  }

  json Initialize(const json& params) {
    // UTF-8 where the client offers it: no counting of UTF-16 units.
    encoding_ = PositionEncoding::Utf16;
    const json offered =
        params.value("/capabilities/general/positionEncodings"_json_pointer, json::array());
    if (offered.is_array() && std::find(offered.begin(), offered.end(), "utf-8") != offered.end())
      encoding_ = PositionEncoding::Utf8;
    return {{"capabilities",
             {{"positionEncoding", encoding_ == PositionEncoding::Utf8 ? "utf-8" : "utf-16"},
              {"textDocumentSync", {{"openClose", true}, {"change", 2}}},
              {"documentFormattingProvider", true},
              {"documentRangeFormattingProvider", true},
              // The last letters of the closers: a closer typed out
              // re-indents its line.
              {"documentOnTypeFormattingProvider",
               {{"firstTriggerCharacter", "}"},
                {"moreTriggerCharacter", {"f", "e", "p", "d", "t", "s", "y", "n"}}}},
              {"documentSymbolProvider", true},
              {"foldingRangeProvider", true}}},
            {"serverInfo", {{"name", "kovrel-format"}, {"version", KOVREL_VERSION}}}};
  }

  // Edits for a document, or null with a message to the user when it is
  // not formatted.
  // The result as JSON text: null, or the edits.
  std::string Format(const json& params, bool range) {
    const std::string uri = params.at("textDocument").at("uri");
    Document& document = Find(uri);
    if (document.outOfStep) return "null";
    FileSettings settings;
    if (const auto error = SettingsFor(args_, document.path.value_or(""), settings)) {
      Show(uri, error->message);
      return "null";
    }
    if (settings.skip.value_or(false)) return "[]";
    JobSettings job = JobSettingsOf(settings, args_);
    if (range) {
      const Position start = PositionOf(params.at("range").at("start"));
      const Position end = PositionOf(params.at("range").at("end"));
      if (end.line < start.line) throw BadParams{"a range that ends before it starts"};
      // A range that ends at the start of a line leaves that line out. The
      // client counts a line at every CR; the formatter's lines are JASS's.
      const LineIndex lines(document.text.Text());
      const size_t last = end.line > start.line && end.character == 0 ? end.line - 1 : end.line;
      job.lines = {{lines.JassLine(start.line), lines.JassLine(last)}};
    }
    FormatJob formatter(job, nullptr);
    const Outcome outcome = formatter.Format(document.text.Text());
    if (outcome.kind == Outcome::Failed) {
      Show(uri, outcome.error.message);
      return "null";
    }
    if (outcome.kind == Outcome::Unchanged) return "[]";
    return EditsJson(LineEdits(document.text.Text(), Joined(outcome.output)));
  }

  // The blocks of a document, or none where it is not UTF-8 or not JASS.
  std::vector<ScriptBlock> BlocksOf(const Document& document) {
    const std::filesystem::path path = document.path.value_or("");
    if (IsLuaName(path) || FindInvalidUtf8(document.text.Text())) return {};
    FileSettings settings;
    if (SettingsFor(args_, path, settings)) settings = args_.given;
    if (!settings.language) settings.language = LanguageOfName(path);
    const std::string_view text = document.text.Text();
    return ScriptBlocks(text, settings.language ? *settings.language : LanguageOfCode(text));
  }

  // How deep the outline nests; no script needs more.
  static constexpr size_t kOutlineDepth = 64;

  json Symbols(const json& params) {
    const Document& document = Find(params.at("textDocument").at("uri"));
    // The client counts a line at every CR; JASS does not in a comment.
    const LineIndex lines(document.text.Text());
    struct Node {
      json symbol;
      size_t last;
      std::vector<size_t> children;
    };
    std::vector<Node> nodes;
    std::vector<size_t> roots;
    std::vector<size_t> open;  // the symbols around the next one
    for (const ScriptBlock& block : BlocksOf(document)) {
      static const std::map<std::string, int> kKinds = {
          {"function", 12}, {"native", 12}, {"method", 6}, {"struct", 23},   {"library", 3},
          {"scope", 3},     {"globals", 3}, {"module", 2}, {"interface", 11}};
      const auto kind = kKinds.find(block.kind);
      if (kind == kKinds.end()) continue;
      const json start = {{"line", lines.EditorLine(block.firstLine)}, {"character", 0}};
      const json end = {{"line", lines.EditorLine(block.lastLine)}, {"character", 0}};
      while (!open.empty() && nodes[open.back()].last < block.firstLine) open.pop_back();
      const size_t index = nodes.size();
      nodes.push_back({{{"name", block.name.empty() ? block.kind : block.name},
                        {"detail", block.kind},
                        {"kind", kind->second},
                        {"range", {{"start", start}, {"end", end}}},
                        {"selectionRange", {{"start", start}, {"end", start}}}},
                       block.lastLine,
                       {}});
      (open.empty() ? roots : nodes[open.back()].children).push_back(index);
      // Deeper blocks are listed at the deepest level: the answer is built
      // and written by recursion, one level a call.
      if (open.size() < kOutlineDepth) open.push_back(index);
    }
    std::function<json(size_t)> build = [&](size_t k) {
      json symbol = std::move(nodes[k].symbol);
      json children = json::array();
      for (const size_t child : nodes[k].children) children.push_back(build(child));
      symbol["children"] = std::move(children);
      return symbol;
    };
    json result = json::array();
    for (const size_t root : roots) result.push_back(build(root));
    return result;
  }

  json FoldingRanges(const json& params) {
    const Document& document = Find(params.at("textDocument").at("uri"));
    const LineIndex lines(document.text.Text());
    json ranges = json::array();
    for (const ScriptBlock& block : BlocksOf(document)) {
      const size_t first = lines.EditorLine(block.firstLine);
      const size_t last = lines.EditorLine(block.lastLine);
      // A block's closer stays in sight; a comment folds whole.
      const bool comment = block.kind == "comment";
      const size_t end = comment ? last : last - (last > first ? 1 : 0);
      if (end <= first) continue;
      json range = {{"startLine", first}, {"endLine", end}};
      if (comment) range["kind"] = "comment";
      ranges.push_back(std::move(range));
    }
    return ranges;
  }

  // A closer typed out, or a Zinc "}", re-indents its line and leaves its
  // spacing alone (the user is still typing it). The line's level comes
  // from the nearest line before it outside every block, so a key costs
  // what the lines since then cost, not the document.
  json FormatOnType(const json& params) {
    const std::string uri = params.at("textDocument").at("uri");
    Document& document = Find(uri);
    if (document.outOfStep) return nullptr;
    const Position position = PositionOf(params.at("position"));
    if (position.line >= document.text.LineCount()) return json::array();
    const std::string_view line = WithoutLineEnd(document.text.Line(position.line));
    const size_t first = std::min(line.find_first_not_of(" \t"), line.size());
    const bool brace = first < line.size() && line[first] == '}';
    Text text;
    AppendValidUtf8(line, text);
    if (!brace && !BeginsWithCloser(text)) return json::array();
    FileSettings settings;
    if (SettingsFor(args_, document.path.value_or(""), settings) || settings.skip.value_or(false))
      return json::array();
    JobSettings job = JobSettingsOf(settings, args_);
    job.options.FormatSpaces = false;
    job.lines.clear();
    const std::string& whole = document.text.Text();
    const RunSettings run = RunSettingsOf(job, whole);
    // What was learnt holds for these settings only.
    if (!document.typing || !SameIndentation(document.typing->settings, run))
      document.typing.emplace(Typing{run, TypedLines(run)});
    const std::optional<std::string> indent =
        document.typing->lines.IndentationAt(whole, document.text.LineStart(position.line));
    const std::string_view written = line.substr(0, first);
    if (!indent || *indent == written) return json::array();
    // (Blanks are one unit in every encoding.)
    return json::array({{{"range",
                          {{"start", Json({position.line, 0})},
                           {"end", Json({position.line, written.size()})}}},
                         {"newText", *indent}}});
  }

  // Whether two runs indent every line alike.
  static bool SameIndentation(const RunSettings& a, const RunSettings& b) {
    return a.options == b.options && a.style == b.style && a.language == b.language &&
           a.indentUnit == b.indentUnit;
  }

  void PublishDiagnostics(const std::string& uri, const Document& document) {
    json diagnostics = json::array();
    FileSettings settings;
    // An .editorconfig that cannot be read is reported when formatting, and
    // so is a file that is not JASS, which gets no findings.
    const std::filesystem::path path = document.path.value_or("");
    if (SettingsFor(args_, path, settings)) {
      settings = args_.given;
      settings.language = settings.language ? settings.language : LanguageOfName(path);
    }
    if (!settings.skip.value_or(false) && !IsLuaName(path)) {
      JobSettings job = JobSettingsOf(settings, args_);
      job.fast = true;  // only the findings are wanted
      const Outcome outcome = FormatJob(job, nullptr).Format(document.text.Text());
      // The findings count lines as JASS does; the client counts every CR.
      std::vector<std::string_view> lines;
      if (!outcome.findings.empty()) lines = SplitByteLines(document.text.Text());
      const LineIndex map(outcome.findings.empty() ? std::string_view() : document.text.Text());
      for (const Finding& finding : outcome.findings) {
        const size_t line = map.EditorLine(finding.line);
        Position start{line, 0};
        Position end{line, 0};
        if (line < lines.size()) {
          const std::string_view text = WithoutLineEnd(lines[line]);
          const size_t blanks = std::min(text.find_first_not_of(" \t"), text.size());
          start.character = Units(text.substr(0, blanks), encoding_);
          end.character = Units(text, encoding_);
        }
        diagnostics.push_back({{"range", {{"start", Json(start)}, {"end", Json(end)}}},
                               {"severity", 2},
                               {"source", "kovrel"},
                               {"message", finding.message}});
      }
    }
    json params = {{"uri", uri}, {"diagnostics", diagnostics}};
    if (!document.version.is_null()) params["version"] = document.version;
    Notify("textDocument/publishDiagnostics", params);
  }

  Document& Find(const std::string& uri) {
    const auto found = documents_.find(uri);
    if (found == documents_.end()) throw BadParams{"no open document " + uri};
    return found->second;
  }

  // A whole number from 0 to 2^31 - 1, as the protocol's positions are; a
  // fraction or a number past that is refused, not converted.
  static size_t WholeNumber(const json& value, const char* what) {
    if (!value.is_number_integer() || value.get<std::int64_t>() < 0 ||
        value.get<std::int64_t>() > INT32_MAX)
      throw BadParams{std::string(what) + " is not a whole number from 0 to 2^31 - 1"};
    return static_cast<size_t>(value.get<std::int64_t>());
  }
  static Position PositionOf(const json& position) {
    return {WholeNumber(position.at("line"), "a position's line"),
            WholeNumber(position.at("character"), "a position's character")};
  }
  // A document's version: a whole number that fits 32 bits, or none.
  static json VersionOf(const json& version) {
    if (version.is_null()) return version;
    if (!version.is_number_integer() || version.get<std::int64_t>() < INT32_MIN ||
        version.get<std::int64_t>() > INT32_MAX)
      throw BadParams{"a version that is not a whole number of 32 bits"};
    return version;
  }
  static json Json(const Position& position) {
    return {{"line", position.line}, {"character", position.character}};
  }

  // A message the user sees: why a document was not formatted.
  void Show(const std::string& uri, const std::string& message) {
    const auto path = PathOfUri(uri);
    const std::string name = path ? Utf8Of(path->filename()) : uri;
    Log(name + ": " + message);
    Notify("window/showMessage", {{"type", 2}, {"message", "Kovrel: " + name + ": " + message}});
  }

  void Reply(const json& id, json result) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"result", std::move(result)}});
  }
  // A result already written as JSON text.
  void ReplyWritten(const json& id, const std::string& result) {
    SendBody("{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":" + result + "}");
  }
  void ReplyError(const json& id, int code, const std::string& message) {
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"error", {{"code", code}, {"message", message}}}});
  }
  void Notify(const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }

  void Send(const json& message) {
    SendBody(message.dump(-1, ' ', false, json::error_handler_t::replace));
  }
  void SendBody(const std::string& body) {
    if (broken_) return;
    const std::string bytes = "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    for (size_t done = 0; done < bytes.size();) {
#if defined(_WIN32)
      const int wrote =
          ::_write(out_, bytes.data() + done, static_cast<unsigned>(bytes.size() - done));
#else
      const ssize_t wrote = ::write(out_, bytes.data() + done, bytes.size() - done);
#endif
      if (wrote < 0 && errno == EINTR) continue;
      if (wrote <= 0) {
        Log(std::string("cannot write to the client: ") + std::strerror(errno));
        broken_ = true;
        return;
      }
      done += static_cast<size_t>(wrote);
    }
  }

  const Arguments& args_;
  int out_;
  State state_ = State::Starting;
  PositionEncoding encoding_ = PositionEncoding::Utf16;
  std::map<std::string, Document> documents_;
  bool broken_ = false;
};

}  // namespace

int ServeLsp(const Arguments& args) {
#if defined(_WIN32)
  MessageReader reader(0);
  Server server(args, 1);
#else
  // A client that goes away shows as a failed write, not a killed server.
  ::signal(SIGPIPE, SIG_IGN);
  MessageReader reader(STDIN_FILENO);
  Server server(args, STDOUT_FILENO);
#endif
  int wait = -1;
  for (;;) {
    if (!reader.Fill(wait)) return server.ExitStatus();
    for (;;) {
      std::optional<MessageReader::Message> message;
      try {
        message = reader.Next();
      } catch (const std::bad_alloc&) {
        Log("not enough memory to read a message");
        return 1;
      }
      if (!message) break;
      if (message->tooLarge) {
        server.Unreadable("a message over 64 MB, not read");
      } else if (!server.Handle(message->body)) {
        return server.ExitStatus();
      }
    }
    if (server.Broken()) return 1;
    wait = server.PublishDue();
  }
}

}  // namespace kovrel::cli
