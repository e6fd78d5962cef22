#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "block_tracker.h"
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

}  // namespace

std::vector<ScriptBlock> ScriptBlocks(std::string_view utf8, Language language) {
  std::vector<ScriptBlock> blocks;
  std::vector<Open> braces;  // Zinc blocks
  LexState open = LexState::Code;
  bool inInterface = false;
  bool zinc = language == Language::Zinc;
  size_t commentFrom = 0;
  Text lastCode;  // a Zinc brace on a line of its own takes this header
  auto close = [&](Open opened, size_t line) {
    blocks.push_back({std::move(opened.kind), std::move(opened.name), opened.line, line});
  };
  // Keyword blocks are paired as the formatter pairs them (BlockStack): a
  // closer passes over blocks of its rank or lower left open inside it and
  // stops at a higher one, and a static if's branches each close what they
  // close. Each block is listed once, with the last line it ended at (a
  // branch of a static if may bring one back).
  std::map<size_t, std::string> names;  // of the keyword blocks, by their lines
  std::map<std::pair<size_t, std::string>, size_t> listed;  // where each is in blocks
  const BlockStack::Closed ended = [&](size_t first, const char* kind, size_t line) {
    // A branch that goes on with no if before it (a text macro's fragment)
    // is no block of its own.
    if (std::string_view(kind) == "else" || std::string_view(kind) == "elseif") return;
    const auto [at, fresh] = listed.try_emplace({first, kind}, blocks.size());
    if (!fresh) {
      blocks[at->second].lastLine = line;
      return;
    }
    const auto name = names.find(first);
    blocks.push_back({kind, name == names.end() ? std::string() : name->second, first, line});
  };
  BlockStack keywords;
  keywords.OnClosed(ended);
  // Text that is not JASS holds no blocks; a text macro's body is a block
  // of its own, whose closers close nothing outside it.
  Directive foreign = Directive::None;
  std::optional<BlockStack> outside;  // the blocks around the macro body we are in
  Open macro;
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
      if (directive == Directive::TextMacro && !outside) {
        const std::vector<TextView> words = LeadingWords(trimmed.substr(3));
        macro = {"textmacro", words.size() > 1 ? Utf8Of(words[1]) : std::string(), number};
        outside.emplace(keywords);
        keywords = BlockStack();
        keywords.OnClosed(ended);
      } else if (directive == Directive::EndTextMacro && outside) {
        keywords.CloseAll(number);
        close(macro, number);
        keywords = *outside;
        outside.reset();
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
      if (!words.closes.empty()) {
        keywords.Close(words.closes, number);
        if (words.closes == u"endinterface"sv) inInterface = false;
      }
      if (!words.opens.empty()) {
        const std::vector<TextView> lineWords = LeadingWords(t);
        names[number] = NameAfter(lineWords, words.opens);
        keywords.Open(words.opens, number);
        if (words.opens == u"interface"sv) inInterface = true;
      } else if (words.closes.empty() && Mentions(t, u"native")) {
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
  keywords.CloseAll(last);
  if (outside) {
    close(macro, last);
    outside->CloseAll(last);
  }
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
