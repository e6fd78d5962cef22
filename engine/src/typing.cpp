#include "kovrel/typing.h"

#include <algorithm>
#include <map>

#include "block_words.h"
#include "kovrel/formatter.h"
#include "kovrel/utf8.h"
#include "line_formatter.h"
#include "script_lines.h"

namespace kovrel {

namespace {

// A line where a run can take the script up again, as a part of it begins:
// outside every block, with nothing open.
struct Place {
  size_t end;        // where the line after it begins: a change from there leaves the place good
  LineCarry carry;   // what the lines before it left
  LoneCrReader split;  // the line split's reading before it
};

// Keeps the one output line asked for.
class OneLineSink final : public LineSink {
 public:
  explicit OneLineSink(size_t wanted) : wanted_(wanted) {}
  void Line(TextView line, LineBreak) override {
    if (++seen_ == wanted_) line_.assign(line);
  }
  bool found() const { return seen_ >= wanted_; }
  const Text& line() const { return line_; }

 private:
  size_t wanted_;
  size_t seen_ = 0;
  Text line_;
};

// The lines a run may take the script up at: they open a block and hold no
// "//", as a part's first line does.
bool MayBeginAPart(TextView line) {
  const TextView t = TrimView(line);
  if (t.empty() || !((t[0] >= u'a' && t[0] <= u'z') || (t[0] >= u'A' && t[0] <= u'Z'))) return false;
  if (t.find(u"//") != TextView::npos) return false;
  return !ReadBlockWords(t, false).opens.empty();
}

bool Resumable(const LineCarry& carry) {
  return carry.open == LexState::Code && carry.level == 0 && carry.braceLevel == 0 &&
         !carry.inMacroBody && !carry.zincSection && !carry.region &&
         carry.foreign == Directive::None && !carry.continues;
}

// The number (from 1) of the JASS line of bytes that holds offset.
size_t LineNumberAt(std::string_view bytes, size_t offset, bool lexed, const LoneCrReader& split) {
  size_t number = 1;
  if (!lexed) {
    for (size_t at = 0; at < offset; ++at) {
      if (bytes[at] == '\n' ||
          (bytes[at] == '\r' && (at + 1 == bytes.size() || bytes[at + 1] != '\n')))
        ++number;
    }
    return number;
  }
  number = 0;
  ScriptLines lines(true, split);
  lines.Split(bytes, [&](TextView, LineBreak) {
    if (lines.start() > offset) return false;
    ++number;
    return true;
  });
  return std::max<size_t>(number, 1);
}

}  // namespace

struct TypedLines::State {
  RunSettings settings;
  // By the offset of their lines, those learnt so far.
  std::map<size_t, Place> places;
  // Whether the text's lines are lexed (NeedsLexedLines), read once a text.
  std::optional<bool> lexed;
};

TypedLines::TypedLines(const RunSettings& settings) : state_(std::make_unique<State>()) {
  state_->settings = settings;
  state_->settings.options.FormatSpaces = false;
  state_->settings.check = false;
  state_->settings.parts = 1;
}
TypedLines::~TypedLines() = default;
TypedLines::TypedLines(TypedLines&&) noexcept = default;
TypedLines& TypedLines::operator=(TypedLines&&) noexcept = default;

void TypedLines::Changed(size_t offset) {
  State& s = *state_;
  // A place stays good where the change begins after its line: places are
  // lines in order, so those after the change go, and the one whose line
  // holds it.
  auto it = s.places.upper_bound(offset);
  if (it != s.places.begin() && std::prev(it)->second.end > offset) --it;
  s.places.erase(it, s.places.end());
  if (offset == 0) s.lexed.reset();
}

std::optional<std::string> TypedLines::IndentationAt(std::string_view utf8, size_t offset) {
  State& s = *state_;
  if (offset > utf8.size()) return std::nullopt;
  if (!s.lexed) s.lexed = NeedsLexedLines(utf8);
  const bool lexed = *s.lexed;
  // The last place before the line: its own line ends at or before offset.
  size_t begin = 0;
  const Place* from = nullptr;
  for (auto it = s.places.upper_bound(offset); it != s.places.begin();) {
    --it;
    if (it->second.end <= offset) {
      begin = it->first;
      from = &it->second;
      break;
    }
  }
  // Up to the LF that ends the line (or ends the comment a lone CR stands in).
  size_t stop = utf8.find('\n', offset);
  stop = stop == std::string_view::npos ? utf8.size() : stop + 1;
  const std::string_view run = utf8.substr(begin, stop - begin);
  if (FindInvalidUtf8(run)) return std::nullopt;
  const LoneCrReader split = from ? from->split : LoneCrReader();
  const size_t wanted = LineNumberAt(run, offset - begin, lexed, split);

  RunSettings settings = s.settings;
  // The line alone is formatted; the lines before it come out as they are.
  settings.lines = {{wanted, wanted}};
  OneLineSink sink(wanted);
  const bool zincFile = settings.language == Language::Zinc;
  std::optional<LineFormatter> formatter;
  if (from) {
    formatter.emplace(settings, zincFile, sink, from->carry);
  } else {
    formatter.emplace(settings, zincFile, sink);
  }
  ScriptLines lines(lexed, split);
  LoneCrReader before = split;
  size_t number = 0;
  lines.Split(run, [&](TextView line, LineBreak brk) {
    ++number;
    if (number > 1 && !zincFile && MayBeginAPart(line)) {
      LineCarry carry = formatter->Carry();
      carry.started = true;
      if (Resumable(carry)) {
        const size_t at = begin + lines.start();
        const size_t breakSize = brk == LineBreak::CrLf ? 2 : brk == LineBreak::Usual ? 0 : 1;
        const size_t next = begin + lines.end() + breakSize;
        s.places.insert_or_assign(at, Place{next, carry, before});
      }
    }
    before = lines.reader();
    formatter->Add(line, brk);
    return number < wanted;
  });
  formatter->Flush();
  if (!sink.found()) return std::nullopt;
  const Text& line = sink.line();
  std::string blanks;
  for (const char16_t unit : line) {
    if (unit != u' ' && unit != u'\t') break;
    blanks.push_back(static_cast<char>(unit));
  }
  return blanks;
}

}  // namespace kovrel
