#include "lsp_server.h"

#include <algorithm>
#include <cctype>
#include <chrono>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "format_job.h"
#include "job_settings.h"
#include "kovrel/line_index.h"
#include "kovrel/outline.h"
#include "kovrel/script_traits.h"
#include "kovrel/typing.h"
#include "kovrel/utf8.h"
#include "lsp_text.h"
#include "lsp_transport.h"
#include "paths.h"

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
// What on-type formatting learnt of a document's lines, for the settings
// it was learnt with.
struct Typing {
  RunSettings settings;
  TypedLines lines;
};

// A document's formatting, worked out for its diagnostics while the editor
// was quiet, with the settings it was made with; a formatting request for
// the same text and settings checks and takes it instead of formatting
// again.
struct Formatted {
  JobSettings job;
  Outcome outcome;
};

struct Document {
  DocumentText text;
  std::optional<Typing> typing;
  std::optional<Formatted> formatted;  // gone at every change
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
  explicit Server(const Arguments& args) : args_(args) {}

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
  bool Broken() const { return writer_.broken(); }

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
      document.formatted.reset();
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
  WrittenText Format(const json& params, bool range) {
    const std::string uri = params.at("textDocument").at("uri");
    Document& document = Find(uri);
    if (document.outOfStep) return WrittenText("null");
    FileSettings settings;
    if (const auto error = SettingsFor(args_, document.path.value_or(""), settings)) {
      Show(uri, error->message);
      return WrittenText("null");
    }
    if (settings.skip.value_or(false)) return WrittenText("[]");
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
    Outcome outcome;
    if (!range && document.formatted && SameRun(document.formatted->job, job)) {
      // (The edits make the text change: the formatting is used once.)
      outcome = formatter.Checked(document.text.Text(), std::move(document.formatted->outcome));
      document.formatted.reset();
    } else {
      outcome = formatter.Format(document.text.Text());
    }
    if (outcome.kind == Outcome::Failed) {
      Show(uri, outcome.error.message);
      return WrittenText("null");
    }
    if (outcome.kind == Outcome::Unchanged) return WrittenText("[]");
    const std::string formatted =
        outcome.output.size() == 1 ? std::move(outcome.output[0]) : Joined(outcome.output);
    return EditsJson(LineEdits(document.text.Lines(), formatted));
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
    // (The line end is nothing to a line's indentation: no need to count them.)
    job.eol = Eol::Lf;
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

  // Whether a run with the check left out gives what a run with these
  // settings gives, but for the check.
  static bool SameRun(JobSettings unchecked, const JobSettings& job) {
    unchecked.fast = job.fast;
    return unchecked == job;
  }

  void PublishDiagnostics(const std::string& uri, Document& document) {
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
      job.fast = true;  // the findings are wanted; a formatting request checks
      Outcome outcome = FormatJob(job, nullptr).Format(document.text.Text());
      // The findings count lines as JASS does; the client counts every CR,
      // as the document's lines do.
      const LineIndex map(outcome.findings.empty() ? std::string_view() : document.text.Text());
      for (const Finding& finding : outcome.findings) {
        const size_t line = map.EditorLine(finding.line);
        Position start{line, 0};
        Position end{line, 0};
        if (line < document.text.LineCount()) {
          const std::string_view text = WithoutLineEnd(document.text.Line(line));
          const size_t blanks = std::min(text.find_first_not_of(" \t"), text.size());
          start.character = Units(text.substr(0, blanks), encoding_);
          end.character = Units(text, encoding_);
        }
        diagnostics.push_back({{"range", {{"start", Json(start)}, {"end", Json(end)}}},
                               {"severity", 2},
                               {"source", "kovrel"},
                               {"message", finding.message}});
      }
      if (outcome.kind != Outcome::Failed) document.formatted = Formatted{job, std::move(outcome)};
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
  void ReplyWritten(const json& id, const WrittenText& result) {
    const std::string head = "{\"jsonrpc\":\"2.0\",\"id\":" + id.dump() + ",\"result\":";
    writer_.Write({head, result.view(), "}"});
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
  void SendBody(const std::string& body) { writer_.Write(body); }

  const Arguments& args_;
  MessageWriter writer_;
  State state_ = State::Starting;
  PositionEncoding encoding_ = PositionEncoding::Utf16;
  std::map<std::string, Document> documents_;
};

}  // namespace

int ServeLsp(const Arguments& args) {
  MessageReader reader;
  Server server(args);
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
