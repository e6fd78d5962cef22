#include <algorithm>
#include <map>
#include <string>
#include <string_view>

#include "block_words.h"
#include "code_line.h"
#include "kovrel/outline.h"
#include "kovrel/utf8.h"
#include "script_lines.h"

namespace kovrel {

namespace {

using namespace std::string_view_literals;

bool IsWordUnit(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') ||
         c == u'_';
}

// The words of a code line up to its first unit that is neither a word's
// nor a blank, lower-cased for comparing.
std::vector<TextView> LeadingWords(TextView t) {
  std::vector<TextView> words;
  size_t at = 0;
  while (at < t.size()) {
    while (at < t.size() && (t[at] == u' ' || t[at] == u'\t')) ++at;
    const size_t begin = at;
    while (at < t.size() && IsWordUnit(t[at])) ++at;
    if (at == begin) break;
    words.push_back(t.substr(begin, at - begin));
  }
  return words;
}

std::string Utf8Of(TextView text) {
  std::string out;
  AppendUtf8(text, out);
  return out;
}

// Whether a word stands anywhere in a line: most lines are passed over
// without reading their words. (Keywords are lower case, as the compiler
// reads them.)
bool Mentions(TextView t, std::u16string_view word) { return t.find(word) != TextView::npos; }

// The name after the opening word among a line's words.
std::string NameAfter(const std::vector<TextView>& words, std::u16string_view opener) {
  for (size_t k = 0; k + 1 < words.size(); ++k) {
    if (words[k] == opener ||
        (opener == u"library"sv && words[k] == u"library_once"sv))
      return Utf8Of(words[k + 1]);
  }
  return {};
}

// What a Zinc header opens: its first word that names a kind of block, and
// the name after it.
void ZincHeader(TextView header, std::string& kind, std::string& name) {
  const std::vector<TextView> words = LeadingWords(header);
  for (size_t k = 0; k < words.size(); ++k) {
    for (const std::u16string_view word :
         {u"function"sv, u"method"sv, u"struct"sv, u"library"sv, u"module"sv, u"interface"sv}) {
      if (words[k] == word) {
        kind = Utf8Of(word);
        name = k + 1 < words.size() ? Utf8Of(words[k + 1]) : std::string();
        return;
      }
    }
  }
  kind = "{";
}

struct Open {
  std::string kind;
  std::string name;
  size_t line;
};

// What a keyword block may hold, as the formatter ranks blocks: a closer
// passes over open blocks of lower or equal rank and stops at a higher one.
int RankOf(const std::string& kind) {
  if (kind == "library" || kind == "scope" || kind == "textmacro") return 3;
  if (kind == "struct" || kind == "module" || kind == "interface") return 2;
  if (kind == "function" || kind == "method" || kind == "globals") return 1;
  return 0;
}

}  // namespace

std::vector<ScriptBlock> ScriptBlocks(std::string_view utf8, Language language) {
  std::vector<ScriptBlock> blocks;
  std::vector<Open> stack;   // keyword blocks
  std::vector<Open> braces;  // Zinc blocks
  LexState open = LexState::Code;
  bool inInterface = false;
  bool zinc = language == Language::Zinc;
  size_t commentFrom = 0;
  Text lastCode;  // a Zinc brace on a line of its own takes this header
  auto close = [&](Open opened, size_t line) {
    blocks.push_back({std::move(opened.kind), std::move(opened.name), opened.line, line});
  };
  // Text that is not JASS holds no blocks; a text macro's body is a block
  // of its own, whose closers close nothing outside it.
  Directive foreign = Directive::None;
  size_t macroBase = 0;     // the keyword blocks open outside the macro body we are in
  bool inMacro = false;
  std::map<std::string, size_t> openKinds;  // how many of each kind are open
  auto push = [&](Open opened) {
    ++openKinds[opened.kind];
    stack.push_back(std::move(opened));
  };
  auto pop = [&](size_t line) {
    --openKinds[stack.back().kind];
    close(std::move(stack.back()), line);
    stack.pop_back();
  };
  size_t number = 0;
  ScriptLines(NeedsLexedLines(utf8)).Split(utf8, [&](TextView line, LineBreak) {
    ++number;
    const LexState start = open;
    if (foreign != Directive::None) {
      if (DirectiveOf(line) == EndOfRegion(foreign)) foreign = Directive::None;
      return;
    }
    if (start == LexState::Code) {
      const TextView trimmed = TrimView(line);
      if (language == Language::Jass && IsZincMarker(trimmed)) zinc = true;
      if (language == Language::Jass && IsEndZincMarker(trimmed)) zinc = false;
      const Directive directive = DirectiveOf(trimmed);
      if (directive == Directive::NoVJass || directive == Directive::ExternalBlock) {
        foreign = directive;
        return;
      }
      if (directive == Directive::TextMacro && !inMacro) {
        const std::vector<TextView> words = LeadingWords(trimmed.substr(3));
        push({"textmacro", words.size() > 1 ? Utf8Of(words[1]) : std::string(), number});
        macroBase = stack.size();
        inMacro = true;
      } else if (directive == Directive::EndTextMacro && inMacro) {
        while (stack.size() >= macroBase) pop(number);
        inMacro = false;
        macroBase = 0;
      }
    }
    LexState scan = start;
    const TextView t = CodeLineOf(line, scan);
    if (zinc) {
      // Braces in code, in turn.
      size_t codeStart = 0;
      ScanLine(line, start, [&](SegmentKind kind, size_t begin, size_t end) {
        if (kind != SegmentKind::Code) return;
        for (size_t i = begin; i < end; ++i) {
          if (line[i] == u'{') {
            TextView header = TrimView(line.substr(codeStart, i - codeStart));
            if (header.empty()) header = TextView(lastCode);
            Open opened{{}, {}, number};
            ZincHeader(header, opened.kind, opened.name);
            braces.push_back(std::move(opened));
            codeStart = i + 1;
          } else if (line[i] == u'}') {
            if (!braces.empty()) {
              close(std::move(braces.back()), number);
              braces.pop_back();
            }
            codeStart = i + 1;
          }
        }
      });
      if (!t.empty()) lastCode = t;
    } else if (!t.empty()) {
      const BlockWords words = ReadBlockWords(t, inInterface);
      const bool branch = words.closes == u"else"sv || words.closes == u"elseif"sv;
      if (!words.closes.empty() && !branch) {
        // "endif" closes "if" and "static if"; every other closer its word.
        // A closer passes over blocks of its rank or lower (left open
        // inside it) and stops at a higher one, as the formatter pairs
        // them; one whose kind is not open at all is passed over at once.
        const std::string want = Utf8Of(words.closes.substr(3));
        const bool open = openKinds[want] > 0 || (want == "if" && openKinds["static if"] > 0);
        const size_t base = inMacro ? macroBase : 0;
        size_t k = stack.size();
        while (open && k > base) {
          const std::string& kind = stack[k - 1].kind;
          if (want == kind || (want == "if" && kind == "static if")) break;
          if (RankOf(kind) > RankOf(want)) k = base;
          if (k > base) --k;
        }
        if (open && k > base) {
          // Blocks left open inside end where it does.
          while (stack.size() >= k) pop(number);
        }
        if (words.closes == u"endinterface"sv) inInterface = false;
      }
      if (!words.opens.empty() && !branch) {
        const std::vector<TextView> lineWords = LeadingWords(t);
        push({Utf8Of(words.opens), NameAfter(lineWords, words.opens), number});
        if (words.opens == u"interface"sv) inInterface = true;
      } else if (words.opens.empty() && words.closes.empty() && Mentions(t, u"native")) {
        // A native is a line of its own.
        const std::vector<TextView> lineWords = LeadingWords(t);
        const std::string name = NameAfter(lineWords, u"native");
        if (!name.empty()) blocks.push_back({"native", name, number, number});
      }
    }
    // Block comments over several lines.
    open = scan;
    if (start != LexState::BlockComment && open == LexState::BlockComment) commentFrom = number;
    if (start == LexState::BlockComment && open != LexState::BlockComment && commentFrom > 0)
      blocks.push_back({"comment", {}, commentFrom, number});
  });
  const size_t last = number;
  for (Open& opened : stack) close(std::move(opened), last);
  for (Open& opened : braces) close(std::move(opened), last);
  std::stable_sort(blocks.begin(), blocks.end(), [](const ScriptBlock& a, const ScriptBlock& b) {
    return a.firstLine != b.firstLine ? a.firstLine < b.firstLine : a.lastLine > b.lastLine;
  });
  return blocks;
}

bool BeginsWithCloser(TextView line) {
  return !ReadBlockWords(TrimView(line), false).closes.empty();
}

}  // namespace kovrel
