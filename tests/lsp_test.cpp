// kovrel-format --lsp driven through its pipes, as an editor drives it.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <nlohmann/json.hpp>
#include <set>
#include <string>
#include <vector>

#include "cli_support.h"
#include "kovrel/line_index.h"
#include "lsp_text.h"
#include "unified_diff.h"

namespace kovrel::test {
namespace {

using json = nlohmann::json;
using cli::PositionEncoding;

// Every wait for the server ends here, so that a hung server fails a test
// instead of stopping the run.
constexpr auto kDeadline = std::chrono::seconds(20);

class LspClient {
 public:
  explicit LspClient(std::vector<std::string> extraArgs = {}) {
    int in[2];
    int out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0)
      throw std::runtime_error("pipe");
    std::string program = ProgramUnderTest();
    pid_ = ::fork();
    if (pid_ == 0) {
      ::dup2(in[0], STDIN_FILENO);
      ::dup2(out[1], STDOUT_FILENO);
      std::vector<char*> argv{program.data(), const_cast<char*>("--lsp")};
      for (std::string& arg : extraArgs) argv.push_back(arg.data());
      argv.push_back(nullptr);
      ::execv(program.c_str(), argv.data());
      ::_exit(127);
    }
    ::close(in[0]);
    ::close(out[1]);
    to_ = in[1];
    from_ = out[0];
    ::signal(SIGPIPE, SIG_IGN);
  }
  ~LspClient() {
    CloseInput();
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      ::waitpid(pid_, nullptr, 0);
    }
    ::close(from_);
  }

  void SendRaw(const std::string& bytes) {
    for (size_t done = 0; done < bytes.size();) {
      const ssize_t wrote = ::write(to_, bytes.data() + done, bytes.size() - done);
      if (wrote <= 0) {
        ADD_FAILURE() << "the server stopped reading";
        return;
      }
      done += static_cast<size_t>(wrote);
    }
  }
  static std::string Framed(const json& message) {
    const std::string body = message.dump();
    return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
  }
  void Send(const json& message) { SendRaw(Framed(message)); }
  void Notify(const std::string& method, json params) {
    Send({{"jsonrpc", "2.0"}, {"method", method}, {"params", std::move(params)}});
  }
  // The response to a request; notifications met on the way are kept.
  json Request(const std::string& method, json params = json::object()) {
    const int id = ++lastId_;
    Send({{"jsonrpc", "2.0"}, {"id", id}, {"method", method}, {"params", std::move(params)}});
    return ResponseTo(id);
  }
  json ResponseTo(const json& id) {
    for (;;) {
      json message = Read();
      if (message.is_null()) return message;
      if (message.contains("id") && message["id"] == id) return message;
      if (message.contains("method")) notifications_.push_back(std::move(message));
    }
  }
  // The responses up to the one to id, notifications kept.
  std::vector<json> ResponsesUntil(const json& id) {
    std::vector<json> responses;
    for (;;) {
      json message = Read();
      if (message.is_null()) return responses;
      if (message.contains("method")) {
        notifications_.push_back(std::move(message));
        continue;
      }
      const bool last = message["id"] == id;
      responses.push_back(std::move(message));
      if (last) return responses;
    }
  }
  // The next notification of a method, kept or still to come.
  json NextNotification(const std::string& method) {
    for (auto it = notifications_.begin(); it != notifications_.end(); ++it) {
      if ((*it)["method"] == method) {
        json found = std::move(*it);
        notifications_.erase(it);
        return found;
      }
    }
    for (;;) {
      json message = Read();
      if (message.is_null() || message.value("method", "") == method) return message;
      if (message.contains("method")) notifications_.push_back(std::move(message));
    }
  }

  json Initialize(json capabilities = json::object()) {
    json response = Request(
        "initialize",
        {{"processId", nullptr}, {"rootUri", nullptr}, {"capabilities", std::move(capabilities)}});
    Notify("initialized", json::object());
    return response;
  }
  void Open(const std::string& uri, const std::string& text, int version = 1) {
    Notify("textDocument/didOpen",
           {{"textDocument",
             {{"uri", uri}, {"languageId", "jass"}, {"version", version}, {"text", text}}}});
  }

  void CloseInput() {
    if (to_ >= 0) ::close(to_);
    to_ = -1;
  }
  // The exit status, once the server ends.
  int Wait() {
    const auto end = std::chrono::steady_clock::now() + kDeadline;
    int status = 0;
    while (::waitpid(pid_, &status, WNOHANG) == 0) {
      if (std::chrono::steady_clock::now() > end) {
        ADD_FAILURE() << "the server did not end";
        return -1;
      }
      ::poll(nullptr, 0, 10);
    }
    exited_ = true;
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  // The next message, or null when none came by the deadline.
  json Read() {
    for (;;) {
      const size_t end = buffer_.find("\r\n\r\n");
      if (end != std::string::npos) {
        const size_t length = std::stoul(buffer_.substr(buffer_.find(':') + 1));
        if (buffer_.size() >= end + 4 + length) {
          json message = json::parse(buffer_.substr(end + 4, length));
          buffer_.erase(0, end + 4 + length);
          return message;
        }
      }
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
          deadline_ - std::chrono::steady_clock::now());
      pollfd wait{from_, POLLIN, 0};
      char chunk[1 << 16];
      if (left.count() <= 0 || ::poll(&wait, 1, static_cast<int>(left.count())) <= 0) {
        ADD_FAILURE() << "no message from the server in time";
        return nullptr;
      }
      const ssize_t got = ::read(from_, chunk, sizeof chunk);
      if (got <= 0) {
        ADD_FAILURE() << "the server closed its output";
        return nullptr;
      }
      buffer_.append(chunk, static_cast<size_t>(got));
    }
  }

  pid_t pid_ = -1;
  int to_ = -1;
  int from_ = -1;
  bool exited_ = false;
  int lastId_ = 0;
  std::string buffer_;
  std::vector<json> notifications_;
  std::chrono::steady_clock::time_point deadline_ = std::chrono::steady_clock::now() + kDeadline;
};

// The client's side of the edits, which do not overlap: the text between
// them kept, each range replaced. (Positions are found through the lines'
// starts, so that a large script with thousands of edits stays quick.)
std::string Applied(const std::string& text, const json& edits, PositionEncoding encoding) {
  std::vector<size_t> starts{0};
  for (size_t at = 0; at < text.size(); ++at) {
    const bool crlf = text[at] == '\r' && at + 1 < text.size() && text[at + 1] == '\n';
    if (crlf) ++at;
    if (text[at] == '\n' || text[at] == '\r') starts.push_back(at + 1);
  }
  auto offset = [&](const json& p) {
    const auto line = p["line"].get<size_t>();
    if (line >= starts.size()) return text.size();
    const std::string_view rest = std::string_view(text).substr(starts[line]);
    return starts[line] + cli::OffsetOf(rest, {0, p["character"].get<size_t>()}, encoding);
  };
  std::vector<std::pair<size_t, size_t>> ranges;
  for (const json& edit : edits) ranges.emplace_back(offset(edit["range"]["start"]), ranges.size());
  std::sort(ranges.begin(), ranges.end());
  std::string result;
  size_t done = 0;
  for (const auto& [from, k] : ranges) {
    result.append(text, done, from - done);
    result += edits[k]["newText"].get<std::string>();
    done = offset(edits[k]["range"]["end"]);
  }
  result.append(text, done);
  return result;
}

json Formatting(LspClient& client, const std::string& uri) {
  return client.Request(
      "textDocument/formatting",
      {{"textDocument", {{"uri", uri}}}, {"options", {{"tabSize", 4}, {"insertSpaces", true}}}});
}

const std::string kUri = "file:///tmp/kovrel-lsp-test/script.j";

// Three functions; only the second one needs formatting.
const std::string kThree =
    "function a takes nothing returns nothing\n    call x()\nendfunction\n"
    "function b takes nothing returns nothing\ncall y(1,2)\nendfunction\n"
    "function c takes nothing returns nothing\n    call z()\nendfunction\n";

TEST(LspTest, LifecycleFromInitializeToExit) {
  // --stdio, which language clients add, names the one transport there is.
  LspClient client({"--stdio"});
  EXPECT_EQ(client.Request("textDocument/formatting")["error"]["code"], -32002);
  const json init = client.Initialize();
  const json& capabilities = init["result"]["capabilities"];
  EXPECT_EQ(capabilities["positionEncoding"], "utf-16");
  EXPECT_EQ(capabilities["textDocumentSync"]["change"], 2);
  EXPECT_EQ(capabilities["documentFormattingProvider"], true);
  EXPECT_EQ(capabilities["documentRangeFormattingProvider"], true);
  EXPECT_EQ(init["result"]["serverInfo"]["name"], "kovrel-format");
  EXPECT_EQ(client.Request("initialize")["error"]["code"], -32600);
  EXPECT_EQ(client.Request("textDocument/hover")["error"]["code"], -32601);
  client.Notify("workspace/didChangeConfiguration", {{"settings", nullptr}});
  const json shutdown = client.Request("shutdown");
  EXPECT_TRUE(shutdown.contains("result") && shutdown["result"].is_null()) << shutdown;
  EXPECT_EQ(client.Request("textDocument/formatting")["error"]["code"], -32600);
  client.Notify("exit", nullptr);
  EXPECT_EQ(client.Wait(), 0);

  // Without shutdown first, exit and the end of the input are failures.
  LspClient abrupt;
  abrupt.Initialize();
  abrupt.Notify("exit", nullptr);
  EXPECT_EQ(abrupt.Wait(), 1);
  LspClient closed;
  closed.Initialize();
  closed.CloseInput();
  EXPECT_EQ(closed.Wait(), 1);
}

TEST(LspTest, FormattingAnswersWithTheChangedHunksOnly) {
  LspClient client;
  client.Initialize();
  client.Open(kUri, kThree);
  const json edits = Formatting(client, kUri)["result"];
  const Result cli = RunFormat("--stdin-filepath /tmp/kovrel-lsp-test/script.j", kThree);
  EXPECT_EQ(Applied(kThree, edits, PositionEncoding::Utf16), cli.out);
  // The second function's body (the house style appends no signature).
  ASSERT_EQ(edits.size(), 1U) << edits;
  EXPECT_EQ(edits[0]["range"]["start"]["line"], 4);
  EXPECT_EQ(edits[0]["range"]["end"]["line"], 5);

  // A range: only its lines, as --lines formats them.
  const json range = client.Request(
      "textDocument/rangeFormatting",
      {{"textDocument", {{"uri", kUri}}},
       {"range",
        {{"start", {{"line", 3}, {"character", 0}}}, {"end", {{"line", 5}, {"character", 0}}}}},
       {"options", {{"tabSize", 4}, {"insertSpaces", true}}}})["result"];
  EXPECT_EQ(Applied(kThree, range, PositionEncoding::Utf16), RunFormat("--lines 4:5", kThree).out);

  // Once formatted, nothing is left to do.
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                           {"contentChanges", {{{"text", cli.out}}}}});
  EXPECT_EQ(Formatting(client, kUri)["result"], json::array());

  // An answer of many writes (a map script's edits run to megabytes) comes
  // whole and framed as one message.
  std::string large;
  for (int k = 0; k < 3000; ++k) large += kThree;
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 3}}},
                                           {"contentChanges", {{{"text", large}}}}});
  const json many = Formatting(client, kUri)["result"];
  EXPECT_EQ(many.size(), 3000U);
  EXPECT_EQ(Applied(large, many, PositionEncoding::Utf16),
            RunFormat("--stdin-filepath /tmp/kovrel-lsp-test/script.j", large).out);
}

// A notification's changes apply all or nothing; after one is refused the
// text may differ from the editor's, so no edit goes out (and the client is
// told) until the document comes whole again.
TEST(LspTest, ChangesApplyAllOrNothing) {
  LspClient client;
  client.Initialize();
  client.Open(kUri, kThree);
  const json insert = {{"range",
                        {{"start", {{"line", 4}, {"character", 0}}},
                         {"end", {{"line", 4}, {"character", 0}}}}},
                       {"text", "call w(3,4)\n"}};
  const json backwards = {{"range",
                           {{"start", {{"line", 2}, {"character", 0}}},
                            {"end", {{"line", 1}, {"character", 0}}}}},
                          {"text", ""}};
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                           {"contentChanges", {insert, backwards}}});
  const json told = client.NextNotification("window/logMessage");
  EXPECT_TRUE(told["params"]["message"].get<std::string>().find("could not be applied") !=
              std::string::npos)
      << told;
  EXPECT_TRUE(Formatting(client, kUri)["result"].is_null());
  // More changes keep it out of step; a whole text brings it back.
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", kUri}, {"version", 3}}}, {"contentChanges", {insert}}});
  EXPECT_TRUE(Formatting(client, kUri)["result"].is_null());
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 4}}},
                                           {"contentChanges", {{{"text", kThree}}}}});
  const json edits = Formatting(client, kUri)["result"];
  ASSERT_TRUE(edits.is_array()) << edits;
  // The first change of the refused notification was not applied either.
  EXPECT_EQ(Applied(kThree, edits, PositionEncoding::Utf16), RunFormat("", kThree).out);
}

// The outline of a script nested past any real one is cut at a stated
// depth, not written by recursion as deep as the script (which overflowed
// the stack at 40,000 levels). (The file is one its settings leave alone,
// so that no diagnostics format it.)
TEST_F(ScriptTree, TheOutlineOfDeepNestingIsCutAtADepth) {
  std::string script;
  constexpr int kDepth = 50000;
  for (int k = 0; k < kDepth; ++k) script += "scope S" + std::to_string(k) + "\n";
  for (int k = 0; k < kDepth; ++k) script += "endscope\n";
  Put("deep/.editorconfig", "root = true\n[*]\nkovrel_skip = true\n");
  const std::string uri = "file://" + Put("deep/a.j", script).string();
  LspClient client;
  client.Initialize();
  client.Open(uri, script);
  const json symbols = client.Request("textDocument/documentSymbol",
                                      {{"textDocument", {{"uri", uri}}}})["result"];
  ASSERT_TRUE(symbols.is_array()) << "no answer";
  size_t depth = 0;
  size_t listed = 0;
  // Walked without recursion: the deepest level holds the rest.
  std::vector<const json*> level{&symbols};
  while (!level.empty()) {
    ++depth;
    std::vector<const json*> next;
    for (const json* list : level) {
      for (const json& symbol : *list) {
        ++listed;
        if (!symbol["children"].empty()) next.push_back(&symbol["children"]);
      }
    }
    level.swap(next);
  }
  EXPECT_EQ(listed, static_cast<size_t>(kDepth));
  EXPECT_LE(depth, 65U);
  EXPECT_TRUE(client.Request("shutdown").contains("result"));
}

TEST(LspTest, PositionsCountAsTheClientAsks) {
  // A change at the end of a line that holds characters of two and four
  // bytes, one and two UTF-16 units: it lands there only where the server
  // counts as the client does.
  const std::string text = "call g(\"\xC3\xA9\xF0\x9F\x98\x80\")";
  const std::string added = "\ncall h(1,2)";
  const struct {
    json offered;
    const char* encoding;
    size_t lineEnd;
  } cases[] = {
      {json::array(), "utf-16", 13},
      {{"utf-16"}, "utf-16", 13},
      {{"utf-32", "utf-8", "utf-16"}, "utf-8", 16},
  };
  for (const auto& c : cases) {
    LspClient client;
    const json init = client.Initialize({{"general", {{"positionEncodings", c.offered}}}});
    EXPECT_EQ(init["result"]["capabilities"]["positionEncoding"], c.encoding);
    client.Open(kUri, text);
    const json end = {{"line", 0}, {"character", c.lineEnd}};
    client.Notify(
        "textDocument/didChange",
        {{"textDocument", {{"uri", kUri}, {"version", 2}}},
         {"contentChanges", {{{"range", {{"start", end}, {"end", end}}}, {"text", added}}}}});
    const json edits = Formatting(client, kUri)["result"];
    const PositionEncoding encoding =
        std::string(c.encoding) == "utf-8" ? PositionEncoding::Utf8 : PositionEncoding::Utf16;
    EXPECT_EQ(Applied(text + added, edits, encoding), RunFormat("", text + added).out)
        << c.encoding;
  }
}

TEST(LspTest, OutlineFoldingAndReindentingAsClosersAreTyped) {
  const std::string script =
      "native GetX takes nothing returns real\n"  // 0
      "library L requires B\n"                    // 1
      "globals\n"                                 // 2
      "integer x = 0\n"                           // 3
      "endglobals\n"                              // 4
      "struct S\n"                                // 5
      "method m takes nothing returns nothing\n"  // 6
      "if x then\n"                               // 7
      "call g()\n"                                // 8
      "endif\n"                                   // 9
      "endmethod\n"                               // 10
      "endstruct\n"                               // 11
      "function f takes nothing returns nothing\n"
      "endfunction\n"  // 13
      "endlibrary\n"   // 14
      "/* a\n"         // 15
      "   b */\n";
  LspClient client;
  const json init = client.Initialize();
  const json& capabilities = init["result"]["capabilities"];
  EXPECT_EQ(capabilities["documentSymbolProvider"], true);
  EXPECT_EQ(capabilities["foldingRangeProvider"], true);
  client.Open(kUri, script);
  const json document = {{"textDocument", {{"uri", kUri}}}};

  // The outline: names, kinds and nesting.
  const json symbols = client.Request("textDocument/documentSymbol", document)["result"];
  std::function<std::string(const json&)> shape = [&](const json& list) {
    std::string out;
    for (const json& symbol : list) {
      out += symbol["name"].get<std::string>() + ":" + std::to_string(symbol["kind"].get<int>()) +
             "@" + std::to_string(symbol["range"]["start"]["line"].get<int>());
      if (!symbol["children"].empty()) out += "(" + shape(symbol["children"]) + ")";
      out += " ";
    }
    return out;
  };
  EXPECT_EQ(shape(symbols), "GetX:12@0 L:3@1(globals:3@2 S:23@5(m:6@6 ) f:12@12 ) ") << symbols;

  // Folds end before their closers; a comment folds whole.
  const json ranges = client.Request("textDocument/foldingRange", document)["result"];
  std::set<std::pair<int, int>> folds;
  for (const json& range : ranges)
    folds.emplace(range["startLine"].get<int>(), range["endLine"].get<int>());
  const std::set<std::pair<int, int>> expected = {{1, 13}, {2, 3}, {5, 10},
                                                  {6, 9},  {7, 8}, {15, 16}};
  EXPECT_EQ(folds, expected);

  // A closer typed out re-indents its line; other letters change nothing.
  const std::string typed =
      "function f takes nothing returns nothing\n    if a  then\n    call g( 1 )\n    endif";
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 2}}},
                                           {"contentChanges", {{{"text", typed}}}}});
  auto onType = [&](int line, int character, const char* ch) {
    return client.Request("textDocument/onTypeFormatting",
                          {{"textDocument", {{"uri", kUri}}},
                           {"position", {{"line", line}, {"character", character}}},
                           {"ch", ch},
                           {"options", {{"tabSize", 4}, {"insertSpaces", true}}}})["result"];
  };
  // Only the typed line's indentation changes, and only where it is wrong:
  // no line break is added after a last line.
  EXPECT_EQ(onType(3, 9, "f"), json::array());
  EXPECT_EQ(onType(2, 15, "e"), json::array());
  const std::string misplaced =
      "function f takes nothing returns nothing\n    if a  then\n    call g( 1 )\n  endif";
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 3}}},
                                           {"contentChanges", {{{"text", misplaced}}}}});
  EXPECT_EQ(Applied(misplaced, onType(3, 7, "f"), PositionEncoding::Utf16), typed);
  // A Zinc "} e" on the way to "} else {" is not split.
  const std::string zinc = "//! zinc\nfunction f() {\nif (a) {\nx();\n} e\n}\n//! endzinc\n";
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 4}}},
                                           {"contentChanges", {{{"text", zinc}}}}});
  EXPECT_EQ(Applied(zinc, onType(4, 3, "e"), PositionEncoding::Utf16),
            "//! zinc\nfunction f() {\nif (a) {\nx();\n    } e\n}\n//! endzinc\n");

  // Changes by range, before and after what on-type formatting learnt:
  // each answer is the one for the text as it now is.
  const std::string two =
      "function f takes nothing returns nothing\nendfunction\n"
      "function g takes nothing returns nothing\nif x then\ncall h()\nendif\nendfunction\n";
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 5}}},
                                           {"contentChanges", {{{"text", two}}}}});
  auto change = [&, version = 6](int line, const char* text) mutable {
    const json at = {{"line", line}, {"character", 0}};
    const json inserted = {{"range", {{"start", at}, {"end", at}}}, {"text", text}};
    client.Notify("textDocument/didChange",
                  {{"textDocument", {{"uri", kUri}, {"version", version++}}},
                   {"contentChanges", json::array({inserted})}});
  };
  auto indentOf = [&](int line) {
    const json edits = onType(line, 5, "f");
    return edits.empty() ? std::string("as written") : edits[0]["newText"].get<std::string>();
  };
  EXPECT_EQ(indentOf(5), "    ");  // endif
  change(4, "if y then\n");       // inside g, after what was learnt at its line
  EXPECT_EQ(indentOf(6), "        ");
  change(0, "library Q\n");  // before everything: a block opened above it all
  EXPECT_EQ(indentOf(7), "            ");
  EXPECT_EQ(indentOf(8), "    ");  // endfunction, in the library
}

// Every real script, with and without its final line break, comes back from
// the server as the command line formats it.
TEST(LspTest, FormatsEveryRealScriptAsTheCommandLineDoes) {
  const fs::path corpus = KOVREL_CORPUS;
  if (!fs::is_directory(corpus)) GTEST_SKIP() << "no " << corpus << " beside the project";
  std::vector<fs::path> files;
  for (const auto& entry : fs::recursive_directory_iterator(corpus)) {
    if (entry.is_regular_file() && entry.path().extension() != ".md") files.push_back(entry.path());
  }
  std::sort(files.begin(), files.end());
  for (const fs::path& file : files) {
    std::ifstream in(file, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::string trimmed = bytes;
    while (!trimmed.empty() && (trimmed.back() == '\n' || trimmed.back() == '\r'))
      trimmed.pop_back();
    for (const std::string& text : {bytes, trimmed}) {
      const Result cli = RunFormat("--stdin-filepath " + Quote(file), text);
      if (cli.status != 0) continue;  // (not UTF-8: the server says so instead)
      // A client of its own for each: the deadline counts from the start.
      LspClient client;
      client.Initialize();
      const std::string uri = "file://" + file.string();
      client.Open(uri, text);
      const json edits = Formatting(client, uri)["result"];
      EXPECT_EQ(Applied(text, edits, PositionEncoding::Utf16), cli.out)
          << file << (text.size() == bytes.size() ? "" : ", without its final line break");
    }
    if (HasFailure()) break;
  }
}

// (The spacing never changes a code token, so no script makes the check
// fire; a text the engine refuses takes the same way.)
TEST(LspTest, NoEditForAScriptThatCannotBeFormattedButAMessage) {
  LspClient client;
  client.Initialize();
  using namespace std::string_literals;
  client.Open(kUri, "function f takes nothing returns nothing\nset x = a\0\nendfunction\n"s);
  const json response = Formatting(client, kUri);
  EXPECT_TRUE(response.contains("result") && response["result"].is_null()) << response;
  const json shown = client.NextNotification("window/showMessage");
  EXPECT_EQ(shown["params"]["type"], 2);
  EXPECT_TRUE(Contains(shown["params"]["message"], "script.j")) << shown;
  EXPECT_TRUE(Contains(shown["params"]["message"], "NUL character")) << shown;
}

TEST(LspTest, DiagnosticsFollowTheDocument) {
  LspClient client;
  client.Initialize();
  const std::string missingEndif =
      "function f takes nothing returns nothing\n    if a then\n        call g()\nendfunction\n";
  client.Open(kUri, missingEndif);
  json published = client.NextNotification("textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["uri"], kUri);
  EXPECT_EQ(published["params"]["version"], 1);
  const json expected = {
      {"range",
       {{"start", {{"line", 1}, {"character", 4}}}, {"end", {{"line", 1}, {"character", 13}}}}},
      {"severity", 2},
      {"source", "kovrel"},
      {"message", "if without endif"}};
  EXPECT_EQ(published["params"]["diagnostics"], json::array({expected}));

  // Keys typed in a row: the findings come once, for the last text.
  std::string typed;
  for (int version = 2; version <= 6; ++version) {
    const std::string text =
        version < 6 ? missingEndif + std::string(version, 'x') + "\n"
                    : missingEndif.substr(0, missingEndif.rfind("end")) + "endif\nendfunction\n";
    typed += LspClient::Framed({{"jsonrpc", "2.0"},
                                {"method", "textDocument/didChange"},
                                {"params",
                                 {{"textDocument", {{"uri", kUri}, {"version", version}}},
                                  {"contentChanges", {{{"text", text}}}}}}});
  }
  client.SendRaw(typed);
  published = client.NextNotification("textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["version"], 6);
  EXPECT_EQ(published["params"]["diagnostics"], json::array());

  // A change to a part of the text (sent though whole texts were asked for).
  const json atStart = {{"line", 0}, {"character", 0}};
  const json change = {{"range", {{"start", atStart}, {"end", atStart}}}, {"text", "endloop\n"}};
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", kUri}, {"version", 7}}},
                                           {"contentChanges", json::array({change})}});
  published = client.NextNotification("textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["diagnostics"][0]["message"], "endloop without loop");
  EXPECT_EQ(published["params"]["diagnostics"][0]["range"]["start"]["line"], 0);

  // A lone CR in a "//" comment is comment text to JASS but a line end to
  // the client: the diagnostic stands at the client's line.
  const std::string other = "file:///tmp/kovrel-lsp-test/cr.j";
  client.Open(other, "function f\n// a\rb\nif a then\nendfunction\n");
  published = client.NextNotification("textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["uri"], other);
  EXPECT_EQ(published["params"]["diagnostics"][0]["range"]["start"]["line"], 3) << published;

  client.Notify("textDocument/didClose", {{"textDocument", {{"uri", kUri}}}});
  published = client.NextNotification("textDocument/publishDiagnostics");
  EXPECT_EQ(published["params"]["diagnostics"], json::array());
}

// A range formatting request whose start line is written as given.
std::string RangeRequest(const std::string& line) {
  const std::string body =
      R"({"jsonrpc":"2.0","id":"r","method":"textDocument/rangeFormatting","params":)"
      R"({"textDocument":{"uri":"file:///tmp/kovrel-lsp-test/script.j"},)"
      R"("range":{"start":{"line":)" +
      line +
      R"(,"character":0},"end":{"line":2,"character":0}},)"
      R"("options":{"tabSize":4,"insertSpaces":true}}})";
  return "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
}

std::string JunkHeaderLines() {
  std::string junk;
  for (int k = 0; k < 100000; ++k) junk += "Content-Length: 5\r\n";
  return junk;
}

TEST(LspTest, BadInputIsAnsweredOrLoggedAndTheServerGoesOn) {
  const struct {
    const char* name;
    std::string bytes;
    int code;  // of the error answered; 0 when none is
  } cases[] = {
      {"not JSON", "Content-Length: 4\r\n\r\n{bad", -32700},
      {"a header without a length", "Content-Type: x\r\n\r\n", 0},
      {"a length that is no number", "Content-Length: 12x\r\n\r\n", 0},
      {"bytes before a header",
       "garbage" + LspClient::Framed({{"jsonrpc", "2.0"}, {"id", "g"}, {"method", "x"}}), -32601},
      {"a request without a method", LspClient::Framed({{"jsonrpc", "2.0"}, {"id", "m"}}), -32600},
      {"params of the wrong shape",
       LspClient::Framed({{"jsonrpc", "2.0"},
                          {"id", "p"},
                          {"method", "textDocument/formatting"},
                          {"params", {{"textDocument", 3}}}}),
       -32602},
      {"a document never opened",
       LspClient::Framed({{"jsonrpc", "2.0"},
                          {"id", "u"},
                          {"method", "textDocument/formatting"},
                          {"params", {{"textDocument", {{"uri", "file:///nowhere.j"}}}}}}),
       -32602},
      {"a notification of the wrong shape",
       LspClient::Framed({{"jsonrpc", "2.0"}, {"method", "textDocument/didOpen"}, {"params", 1}}),
       0},
      {"a position that is a fraction", RangeRequest("1.5"), -32602},
      {"a position past 2^64 - 1", RangeRequest("18446744073709551616"), -32602},
      {"a position past 2^31 - 1", RangeRequest("4294967296"), -32602},
      {"a version that is a fraction",
       LspClient::Framed(
           {{"jsonrpc", "2.0"},
            {"method", "textDocument/didOpen"},
            {"params",
             {{"textDocument", {{"uri", "file:///v.j"}, {"version", 1.5}, {"text", "x"}}}}}}),
       0},
      // Read as they come and dropped: nothing is reserved from the header.
      {"a body over 64 MB", "Content-Length: 67108865\r\n\r\n" + std::string(67108865, ' '),
       -32700},
      // Searched once, however many lines never end the header.
      {"header lines that never end", JunkHeaderLines(), 0},
  };
  LspClient client;
  client.Initialize();
  client.Open(kUri, kThree);
  int n = 0;
  for (const auto& c : cases) {
    // A request after each: answered, whatever came before it.
    const std::string after = "after-" + std::to_string(++n);
    client.SendRaw(c.bytes +
                   LspClient::Framed({{"jsonrpc", "2.0"}, {"id", after}, {"method", "no/such"}}));
    const std::vector<json> answers = client.ResponsesUntil(after);
    ASSERT_FALSE(answers.empty()) << c.name;
    EXPECT_EQ(answers.back()["error"]["code"], -32601) << c.name;
    std::vector<int> codes;
    for (size_t k = 0; k + 1 < answers.size(); ++k) codes.push_back(answers[k]["error"]["code"]);
    EXPECT_EQ(codes, c.code == 0 ? std::vector<int>{} : std::vector<int>{c.code}) << c.name;
  }
  // The same request with a whole number is answered.
  client.SendRaw(RangeRequest("1"));
  EXPECT_TRUE(client.ResponseTo("r").contains("result"));
  EXPECT_TRUE(client.Request("shutdown").contains("result"));
}

TEST_F(ScriptTree, TheDocumentsPathChoosesItsEditorConfig) {
  Put("maps/.editorconfig",
      "root = true\n[*.j]\nindent_style = tab\n[skip/*.j]\nkovrel_skip = true\n");
  const std::string script = "function f takes nothing returns nothing\ncall g()\nendfunction\n";
  const fs::path file = Put("maps/a b.j", script);
  const fs::path skipped = Put("maps/skip/c.j", script);
  LspClient client;
  client.Initialize();
  const std::string uri = "file://" + (root / "maps").string() + "/a%20b.j";
  client.Open(uri, script);
  const json edits = Formatting(client, uri)["result"];
  EXPECT_EQ(Applied(script, edits, PositionEncoding::Utf16), RunFormat(Quote(file), "").out);
  EXPECT_TRUE(Contains(edits[0]["newText"], "\tcall g()")) << edits;
  client.Open("file://" + skipped.string(), script);
  EXPECT_EQ(Formatting(client, "file://" + skipped.string())["result"], json::array());
  // Settings that never end (a FIFO) are refused, not waited for. (Made
  // once the document's diagnostics are out, which read the settings too.)
  for (;;) {
    const json published = client.NextNotification("textDocument/publishDiagnostics");
    ASSERT_FALSE(published.is_null());
    if (published["params"]["uri"] == "file://" + skipped.string()) break;
  }
  ASSERT_EQ(::mkfifo((root / "maps" / "skip" / ".editorconfig").c_str(), 0644), 0);
  EXPECT_TRUE(Formatting(client, "file://" + skipped.string())["result"].is_null());
  // A document with no file behind it: the command line's settings only.
  client.Open("untitled:1", script);
  EXPECT_TRUE(Contains(Formatting(client, "untitled:1")["result"][0]["newText"], "    call g()"));
}

// The formatting worked out for the diagnostics serves the next formatting
// request only while the text and the settings are what it was made from.
TEST_F(ScriptTree, FormattingIsOfTheTextAndSettingsAsTheyAreNow) {
  const fs::path file = Put("maps/a.j", kThree);
  LspClient client;
  client.Initialize();
  const std::string uri = "file://" + file.string();
  auto formattedAs = [&](const std::string& text) {
    const json edits = Formatting(client, uri)["result"];
    EXPECT_TRUE(edits.is_array()) << edits;
    EXPECT_EQ(Applied(text, edits, PositionEncoding::Utf16),
              RunFormat("--stdin-filepath " + Quote(file), text).out);
  };
  auto diagnosed = [&] {
    ASSERT_FALSE(client.NextNotification("textDocument/publishDiagnostics").is_null());
  };
  client.Open(uri, kThree);
  diagnosed();
  formattedAs(kThree);
  // A change, formatted before its diagnostics are due, and after.
  const std::string changed = "call w(3,4)\n" + kThree;
  const json atStart = {{"line", 0}, {"character", 0}};
  client.Notify("textDocument/didChange",
                {{"textDocument", {{"uri", uri}, {"version", 2}}},
                 {"contentChanges", json::array({{{"range", {{"start", atStart}, {"end", atStart}}},
                                                  {"text", "call w(3,4)\n"}}})}});
  formattedAs(changed);
  diagnosed();
  // Settings changed after the diagnostics.
  Put("maps/.editorconfig", "root = true\n[*.j]\nindent_style = tab\n");
  formattedAs(changed);
  client.Notify("textDocument/didChange", {{"textDocument", {{"uri", uri}, {"version", 3}}},
                                           {"contentChanges", {{{"text", kThree}}}}});
  diagnosed();
  formattedAs(kThree);
}

// The client counts a line at a lone CR in a "//" comment, JASS does not:
// a range is read through the same lines as the diagnostics.
TEST(LspTest, RangesCountLinesAsTheClientDoes) {
  LspClient client;
  client.Initialize();
  const std::string text = "function f\n// a\rb\ncall g(1,2)\ncall h(1,2)\nendfunction\n";
  client.Open(kUri, text);
  const json line3 = {{"line", 3}, {"character", 0}};
  const json line4 = {{"line", 4}, {"character", 0}};
  const json edits =
      client.Request("textDocument/rangeFormatting",
                     {{"textDocument", {{"uri", kUri}}},
                      {"range", {{"start", line3}, {"end", line4}}},
                      {"options", {{"tabSize", 4}, {"insertSpaces", true}}}})["result"];
  EXPECT_EQ(Applied(text, edits, PositionEncoding::Utf16),
            "function f\n// a\rb\n    call g(1, 2)\ncall h(1,2)\nendfunction\n")
      << edits;
}

TEST(LspTextTest, PositionsPathsAndEdits) {
  using cli::OffsetOf;
  using cli::Position;
  const std::string text =
      "ab\r\nc\xC3\xA9\xF0\x9F\x98\x80"
      "d\rlast";
  constexpr PositionEncoding kUtf16 = PositionEncoding::Utf16;
  constexpr PositionEncoding kUtf8 = PositionEncoding::Utf8;
  const struct {
    Position position;
    PositionEncoding encoding;
    size_t offset;
  } offsets[] = {
      {{0, 1}, kUtf16, 1},  {{0, 9}, kUtf16, 2},   // past the line's end: its end, before CR LF
      {{1, 2}, kUtf16, 7},                         // after "c" and "é" (one unit, two bytes)
      {{1, 2}, kUtf8, 6},   {{1, 4}, kUtf16, 11},  // the emoji is two UTF-16 units, four bytes
      {{1, 7}, kUtf8, 11},  {{1, 3}, kUtf16, 11},  // inside the pair: after it
      {{2, 4}, kUtf16, 17},                        // a lone CR ends a line too
      {{2, 4}, kUtf8, 17},  {{7, 0}, kUtf16, 17},  // past the last line
  };
  for (const auto& c : offsets) {
    EXPECT_EQ(OffsetOf(text, c.position, c.encoding), c.offset)
        << c.position.line << ":" << c.position.character;
  }

  const struct {
    const char* uri;
    std::optional<fs::path> path;
  } uris[] = {
      {"file:///home/me/a%20b.j", fs::path("/home/me/a b.j")},
      {"FILE://localhost/x.j", fs::path("/x.j")},
      {"file:///x.j?query#part", fs::path("/x.j")},
      {"file://server/share/x.j", std::nullopt},
      {"untitled:Untitled-1", std::nullopt},
      {"file:///bad%zz", std::nullopt},
      {"file:///cut%00.j", std::nullopt},
  };
  for (const auto& c : uris) EXPECT_EQ(cli::PathOfUri(c.uri), c.path) << c.uri;

  // Edits from the first line and at the very end, where a line end is
  // added: that edit ends on the line after the last.
  const auto edits = cli::LineEdits("x\nsame\ny", "X\nsame\ny\nz\n");
  const std::vector<cli::TextEdit> expected = {{{0, 0}, {1, 0}, "X\n"}, {{2, 0}, {3, 0}, "y\nz\n"}};
  EXPECT_EQ(edits, expected);
}

// The edits for a formatting turn the text into the formatted one, whether
// its lines pair by their text without blanks or need the general
// comparison, and touch only the runs of lines that differ.
TEST(LspTextTest, FormattingEditsGiveTheFormattedText) {
  const struct {
    const char* name;
    std::string before, after;
    size_t edits;
  } cases[] = {
      {"blanks moved", "if a then\ncall f( )\nendif\n", "if a then\n    call f()\nendif\n", 1},
      {"long lines, blanks moved and a name changed",
       "call SetUnitPosition(u,x+1,y)\ncall SetUnitPosition(u,x+2,y)\n",
       "    call SetUnitPosition(u, x + 1, y)\ncall SetUnitPosition(u, x + 3, y)\n", 1},
      {"blank lines dropped between changes", "a\n\n\n\n x\nb\n", "a\n\n\nx\nb\n", 1},
      {"changes apart", " a\nb\n c\n", "a\nb\nc\n", 2},
      {"a signature block added at the end", "x\n", "x\n\n\n//sig\n", 1},
      {"a brace joined to its header, then blanks", "function f()\n{\n x();\n}\n y\n",
       "function f() {\n    x();\n}\ny\n", 2},
      {"old signature lines in the middle", "a\n//Code indented\nb\n c\n", "a\n\nb\nc\n", 2},
      {"CR LF and a lone CR", " a\r\nb\r c\r\n", "a\r\nb\rc\r\n", 2},
      {"line ends only", "a\r\nb\r\n", "a\nb\n", 1},
      {"no final line break, then one", "a\n b", "a\nb\n", 1},
      {"from nothing", "", "a\n", 1},
      {"to nothing", " \n\n", "", 1},
      {"the same", "a\nb", "a\nb", 0},
  };
  for (const auto& c : cases) {
    const std::vector<cli::TextEdit> edits = cli::LineEdits(c.before, c.after);
    EXPECT_EQ(Applied(c.before, json::parse(cli::EditsJson(edits).view()), PositionEncoding::Utf16),
              c.after)
        << c.name;
    EXPECT_EQ(edits.size(), c.edits) << c.name;
  }
}

// A change applied to the lines it touches gives the text that applying it
// to the whole text gives, where a CR and an LF meet at its edges too.
// Edits written as JSON text read back as they were, whatever their text
// holds.
TEST(LspTextTest, EditsWrittenAsJsonReadBackAsTheyWere) {
  std::vector<cli::TextEdit> edits = {
      {{0, 0}, {2, 0}, "call g(\"a \\\" b\\\\\")\r\n"},
      {{5, 0}, {5, 0}, "\t// caf\xC3\xA9 \x01\x1F\x7F \xF0\x9F\x98\x80\n"},
      {{7, 3}, {9, 0}, ""},
  };
  // Long text is read eight bytes at a time: each character that needs
  // escaping at each place of such a block, beside bytes of UTF-8.
  std::deque<std::string> texts;  // (edits hold views of them)
  for (const char special : {'"', '\\', '\x01', '\n', '\x1F', '\x7F', ' '}) {
    for (size_t at = 0; at < 17; ++at) {
      std::string& text = texts.emplace_back("call SetUnitX(u, \xC3\xA9x + 1) ");
      text.insert(at, 1, special);
      edits.push_back({{10 + at, 0}, {10 + at, 0}, text});
    }
  }
  const json read = json::parse(cli::EditsJson(edits).view());
  ASSERT_EQ(read.size(), edits.size()) << read;
  for (size_t k = 0; k < edits.size(); ++k) {
    EXPECT_EQ(read[k]["range"]["start"]["line"], edits[k].start.line);
    EXPECT_EQ(read[k]["range"]["start"]["character"], edits[k].start.character);
    EXPECT_EQ(read[k]["range"]["end"]["line"], edits[k].end.line);
    EXPECT_EQ(read[k]["range"]["end"]["character"], edits[k].end.character);
    EXPECT_EQ(read[k]["newText"], std::string(edits[k].newText));
  }
  EXPECT_EQ(cli::EditsJson({}).view(), "[]");
}

TEST(LspTextTest, ChangesApplyToTheLinesTheyTouch) {
  using cli::Position;
  const struct {
    std::string text;
    Position from, to;
    std::string with;
  } cases[] = {
      {"ab\ncd\nef\n", {1, 1}, {1, 1}, "X"},
      {"ab\ncd\nef\n", {0, 1}, {2, 1}, "-"},
      {"ab\ncd\nef", {1, 0}, {1, 2}, "1\n2\n3"},
      {"ab\r", {1, 0}, {1, 0}, "\ncd"},     // the LF joins the CR before it
      {"ab\ncd", {1, 0}, {1, 0}, "x\r"},    // a CR before an LF that follows
      {"a\rb\r\nc", {1, 1}, {1, 1}, "\r"},  // the LF after it stays with it
      {"ab\ncd\n", {2, 0}, {2, 0}, "end"},  // the empty line after the last
      {"ab\ncd\n", {9, 0}, {9, 0}, "x"},    // past the last: the end
      {"", {0, 0}, {0, 0}, "new\ntext"},
      {"a\303\251b\n", {0, 2}, {0, 3}, "c"},  // UTF-16 units
      {"ab\ncd\nef\n", {0, 0}, {3, 0}, ""},
  };
  for (const auto& c : cases) {
    cli::DocumentText document;
    document.Assign(c.text);
    ASSERT_TRUE(document.Replace(c.from, c.to, c.with, PositionEncoding::Utf16)) << c.text;
    std::string whole = c.text;
    const size_t from = cli::OffsetOf(whole, c.from, PositionEncoding::Utf16);
    const size_t to = cli::OffsetOf(whole, c.to, PositionEncoding::Utf16);
    whole.replace(from, to - from, c.with);
    EXPECT_EQ(document.Text(), whole) << c.text;
    // The lines kept are the lines of the text (formatting edits are made
    // from them).
    auto keptLines = [&] {
      std::vector<std::string_view> lines;
      for (size_t k = 0; k < document.LineCount(); ++k) lines.push_back(document.Line(k));
      return lines;
    };
    EXPECT_EQ(keptLines(), EditorLines(document.Text())) << c.text;
    // And the next change reads the lines the last one left.
    ASSERT_TRUE(document.Replace({0, 0}, {0, 1}, "#", PositionEncoding::Utf16));
    const size_t end = cli::OffsetOf(whole, {0, 1}, PositionEncoding::Utf16);
    whole.replace(0, end, "#");
    EXPECT_EQ(document.Text(), whole) << c.text;
    EXPECT_EQ(keptLines(), EditorLines(document.Text())) << c.text;
  }
  cli::DocumentText document;
  document.Assign("ab\ncd");
  EXPECT_FALSE(document.Replace({1, 1}, {0, 1}, "x", PositionEncoding::Utf16));
  EXPECT_EQ(document.Text(), "ab\ncd");
}

}  // namespace
}  // namespace kovrel::test
