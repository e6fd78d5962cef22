#include "lsp_text.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>

#include "kovrel/line_index.h"
#include "paths.h"
#include "system.h"
#include "unified_diff.h"

namespace kovrel::cli {

namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string_view WithoutLineEnd(std::string_view line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  return line;
}

size_t Units(std::string_view utf8, PositionEncoding encoding) {
  if (encoding == PositionEncoding::Utf8) return utf8.size();
  size_t units = 0;
  for (const char c : utf8) {
    const auto byte = static_cast<unsigned char>(c);
    // A lead byte starts a character; one of four bytes needs a surrogate pair.
    if ((byte & 0xC0) != 0x80) units += byte >= 0xF0 ? 2 : 1;
  }
  return units;
}

size_t OffsetOf(std::string_view text, Position position, PositionEncoding encoding) {
  const size_t start = EditorLineStart(text, position.line);
  const std::string_view rest = text.substr(start);
  const std::string_view line = WithoutLineEnd(rest.substr(0, EditorLineStart(rest, 1)));
  if (encoding == PositionEncoding::Utf8) return start + std::min(position.character, line.size());
  size_t units = 0;
  size_t i = 0;
  while (i < line.size() && units < position.character) {
    const auto byte = static_cast<unsigned char>(line[i]);
    const size_t length = byte < 0x80 ? 1 : byte < 0xE0 ? 2 : byte < 0xF0 ? 3 : 4;
    units += length == 4 ? 2 : 1;
    i = std::min(i + length, line.size());
  }
  return start + i;
}

void DocumentText::Assign(std::string_view text) {
  lines_.clear();
  for (const std::string_view line : EditorLines(text)) lines_.emplace_back(line);
  joined_.assign(text);
  stale_ = false;
  changedFrom_ = 0;
  changed_ = true;
}

size_t DocumentText::TakeChangedFrom() {
  if (!std::exchange(changed_, false)) return std::string::npos;
  return LineStart(changedFrom_);
}

size_t DocumentText::LineStart(size_t line) const {
  size_t start = 0;
  for (size_t k = 0; k < std::min(line, lines_.size()); ++k) start += lines_[k].size();
  return start;
}

bool DocumentText::Replace(Position from, Position to, std::string_view text,
                           PositionEncoding encoding) {
  // A position as a line of lines_ and a byte in it; a line past the last
  // is the end of the text (the line after a final line end is empty).
  auto place = [&](Position at) -> std::pair<size_t, size_t> {
    if (at.line >= lines_.size()) return {lines_.size(), 0};
    return {at.line, OffsetOf(lines_[at.line], {0, at.character}, encoding)};
  };
  const auto [fromLine, fromByte] = place(from);
  const auto [toLine, toByte] = place(to);
  if (toLine < fromLine || (toLine == fromLine && toByte < fromByte)) return false;
  // The lines around the change go with it: a CR before it and an LF after
  // it make one line end.
  const size_t first = fromLine > 0 ? fromLine - 1 : 0;
  const size_t end = std::min(toLine + 2, lines_.size());
  // The lines before first stay as they are, and so does where first begins.
  changedFrom_ = changed_ ? std::min(changedFrom_, first) : first;
  changed_ = true;
  std::string region;
  size_t fromAt = 0;
  size_t toAt = 0;
  for (size_t k = first; k < end; ++k) {
    if (k == fromLine) fromAt = region.size() + fromByte;
    if (k == toLine) toAt = region.size() + toByte;
    region += lines_[k];
  }
  if (fromLine == lines_.size()) fromAt = region.size();
  if (toLine == lines_.size()) toAt = region.size();
  region.replace(fromAt, toAt - fromAt, text);
  std::vector<std::string> changed;
  for (const std::string_view line : EditorLines(region)) changed.emplace_back(line);
  const auto at = lines_.begin() + static_cast<std::ptrdiff_t>(first);
  const size_t common = std::min(changed.size(), end - first);
  std::move(changed.begin(), changed.begin() + static_cast<std::ptrdiff_t>(common), at);
  if (changed.size() > end - first) {
    lines_.insert(at + static_cast<std::ptrdiff_t>(common),
                  std::make_move_iterator(changed.begin() + static_cast<std::ptrdiff_t>(common)),
                  std::make_move_iterator(changed.end()));
  } else {
    lines_.erase(at + static_cast<std::ptrdiff_t>(common),
                 lines_.begin() + static_cast<std::ptrdiff_t>(end));
  }
  stale_ = true;
  return true;
}

const std::string& DocumentText::Text() const {
  if (stale_) {
    joined_.clear();
    for (const std::string& line : lines_) joined_ += line;
    stale_ = false;
  }
  return joined_;
}

namespace {

bool IsLineBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Whether two lines read the same but for blanks and their line ends.
bool SameWithoutBlanks(std::string_view a, std::string_view b) {
  size_t i = 0;
  size_t j = 0;
  for (;;) {
    // Runs the two share go by eight bytes at a time: formatting changes a
    // line in a few places. (A blank on both sides may pair: both go.)
    // The first byte that differs is found from the words' XOR (the loop
    // after stops there at once).
    while (i + 8 <= a.size() && j + 8 <= b.size()) {
      std::uint64_t x;
      std::uint64_t y;
      std::memcpy(&x, a.data() + i, 8);
      std::memcpy(&y, b.data() + j, 8);
      if (x != y) {
        const std::uint64_t bits = x ^ y;
        const auto same = static_cast<size_t>(std::endian::native == std::endian::little
                                                  ? std::countr_zero(bits)
                                                  : std::countl_zero(bits)) /
                          8;
        i += same;
        j += same;
        break;
      }
      i += 8;
      j += 8;
    }
    while (i < a.size() && j < b.size() && a[i] == b[j]) ++i, ++j;
    while (i < a.size() && IsLineBlank(a[i])) ++i;
    while (j < b.size() && IsLineBlank(b[j])) ++j;
    if (i == a.size() || j == b.size()) return i == a.size() && j == b.size();
    if (a[i++] != b[j++]) return false;
  }
}

bool IsBlankLine(std::string_view line) {
  return std::all_of(line.begin(), line.end(), IsLineBlank);
}

// The runs of lines that differ. Formatting moves blanks and drops blank
// lines: walked side by side, lines pair where they read the same but for
// blanks, and a blank line on one side only was dropped or added. Where
// that explains the lines no further (a brace moved, a signature line), the
// rest goes to the general comparison, which costs far more on a map script
// whose every other line changed.
std::vector<LineChange> FormattingChanges(const std::vector<std::string_view>& a,
                                          const std::vector<std::string_view>& b) {
  std::vector<LineChange> changes;
  std::optional<LineChange> run;
  size_t i = 0;
  size_t j = 0;
  auto grow = [&](size_t before, size_t after) {
    if (!run) run = LineChange{i, 0, j, 0};
    run->beforeCount += before;
    run->afterCount += after;
  };
  auto end = [&] {
    if (run) changes.push_back(*run);
    run.reset();
  };
  for (; i < a.size() && j < b.size();) {
    if (a[i] == b[j]) {
      end();
      ++i, ++j;
    } else if (SameWithoutBlanks(a[i], b[j])) {
      grow(1, 1);
      ++i, ++j;
    } else if (IsBlankLine(a[i])) {
      grow(1, 0);
      ++i;
    } else if (IsBlankLine(b[j])) {
      grow(0, 1);
      ++j;
    } else {
      break;
    }
  }
  if (i < a.size() && j < b.size()) {
    const std::vector<std::string_view> restA(a.begin() + static_cast<std::ptrdiff_t>(i), a.end());
    const std::vector<std::string_view> restB(b.begin() + static_cast<std::ptrdiff_t>(j), b.end());
    for (LineChange change : LineChanges(restA, restB)) {
      change.before += i;
      change.after += j;
      // A run that reaches the first change goes on with it.
      if (run && change.before == run->before + run->beforeCount &&
          change.after == run->after + run->afterCount) {
        run->beforeCount += change.beforeCount;
        run->afterCount += change.afterCount;
        continue;
      }
      end();
      changes.push_back(change);
    }
    end();
    return changes;
  }
  grow(a.size() - i, b.size() - j);
  if (run->beforeCount == 0 && run->afterCount == 0) run.reset();
  end();
  return changes;
}

}  // namespace

std::vector<TextEdit> LineEdits(std::string_view before, std::string_view after) {
  return LineEdits(EditorLines(before), after);
}

std::vector<TextEdit> LineEdits(const std::vector<std::string_view>& a, std::string_view after) {
  const std::vector<std::string_view> b = EditorLines(after);
  std::vector<TextEdit> edits;
  for (const LineChange& change : FormattingChanges(a, b)) {
    TextEdit edit;
    edit.start = {change.before, 0};
    // An edit that reaches the end of the text ends on the line after the
    // last, even where the last has no line end: clients take that for the
    // end of the text, and editors that write a line end after the last line
    // themselves (Vim's 'fixeol') know not to add an empty line for the one
    // the edit brings.
    edit.end = {change.before + change.beforeCount, 0};
    // (The lines of a run stand one after the other in after.)
    if (change.afterCount > 0) {
      const std::string_view& last = b[change.after + change.afterCount - 1];
      edit.newText = {b[change.after].data(),
                      static_cast<size_t>(last.data() + last.size() - b[change.after].data())};
    }
    edits.push_back(edit);
  }
  return edits;
}

namespace {

template <size_t N>
char* WriteText(char* out, const char (&text)[N]) {
  std::memcpy(out, text, N - 1);
  return out + N - 1;
}

// Writes a number at out; returns the end.
char* WriteNumber(char* out, size_t number) { return std::to_chars(out, out + 20, number).ptr; }

char* WritePosition(char* out, const Position& position) {
  out = WriteText(out, "{\"line\":");
  out = WriteNumber(out, position.line);
  out = WriteText(out, ",\"character\":");
  out = WriteNumber(out, position.character);
  *out++ = '}';
  return out;
}

// What each byte becomes in a JSON string: 0 where it stays, else the
// letter after its backslash ('u' for the \u00XX form).
struct JsonEscapes {
  char letter[256] = {};
  constexpr JsonEscapes() {
    for (int c = 0; c < 0x20; ++c) letter[c] = 'u';
    letter[static_cast<unsigned char>('"')] = '"';
    letter[static_cast<unsigned char>('\\')] = '\\';
    letter[static_cast<unsigned char>('\n')] = 'n';
    letter[static_cast<unsigned char>('\r')] = 'r';
    letter[static_cast<unsigned char>('\t')] = 't';
  }
};
constexpr JsonEscapes kJsonEscapes;

// Writes text as a JSON string at out, which has room for six bytes a byte
// and two more: quotes, backslashes and control characters escaped, the
// rest (UTF-8) as it is. Returns the end.
char* WriteJsonString(char* out, std::string_view text) {
  constexpr char kHex[] = "0123456789abcdef";
  // Eight bytes at a time where none is a quote, a backslash or a control
  // character (each test flags a byte that is one, at times another).
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  constexpr std::uint64_t kHigh = 0x8080808080808080ULL;
  auto zeroByte = [](std::uint64_t v) { return (v - kOnes) & ~v & kHigh; };
  *out++ = '"';
  const char* in = text.data();
  const char* const end = in + text.size();
  while (in < end) {
    if (end - in >= 8) {
      std::uint64_t v;
      std::memcpy(&v, in, 8);
      if ((zeroByte(v ^ (kOnes * '"')) | zeroByte(v ^ (kOnes * '\\')) |
           ((v - kOnes * 0x20) & ~v & kHigh)) == 0) {
        std::memcpy(out, in, 8);
        in += 8;
        out += 8;
        continue;
      }
    }
    // A byte at a time up to the next eight.
    for (const char* stop = std::min(in + 8, end); in < stop; ++in) {
      const auto c = static_cast<unsigned char>(*in);
      const char letter = kJsonEscapes.letter[c];
      if (letter == 0) {
        *out++ = static_cast<char>(c);
      } else if (letter != 'u') {
        *out++ = '\\';
        *out++ = letter;
      } else {
        out = WriteText(out, "\\u00");
        *out++ = kHex[c >> 4];
        *out++ = kHex[c & 0xF];
      }
    }
  }
  *out++ = '"';
  return out;
}

}  // namespace

WrittenText::WrittenText(std::string_view text)
    : bytes_(new char[text.size()]), size_(text.size()) {
  std::copy(text.begin(), text.end(), bytes_.get());
}

WrittenText EditsJson(const std::vector<TextEdit>& edits) {
  // Written into room for the longest it can be: pages the text does not
  // reach are never touched.
  constexpr size_t kRange = 200;  // an edit's JSON but for its text (163 at most)
  size_t room = 2;
  for (const TextEdit& edit : edits) room += kRange + 6 * edit.newText.size() + 2;
  std::unique_ptr<char[]> buffer(new char[room]);
  char* out = buffer.get();
  *out++ = '[';
  for (const TextEdit& edit : edits) {
    if (out - buffer.get() > 1) *out++ = ',';
    out = WriteText(out, "{\"range\":{\"start\":");
    out = WritePosition(out, edit.start);
    out = WriteText(out, ",\"end\":");
    out = WritePosition(out, edit.end);
    out = WriteText(out, "},\"newText\":");
    out = WriteJsonString(out, edit.newText);
    *out++ = '}';
  }
  *out++ = ']';
  const auto size = static_cast<size_t>(out - buffer.get());
  return {std::move(buffer), size};
}

std::optional<std::filesystem::path> PathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size()) return std::nullopt;
  for (size_t i = 0; i < kScheme.size(); ++i) {
    if (std::tolower(static_cast<unsigned char>(uri[i])) != kScheme[i]) return std::nullopt;
  }
  uri.remove_prefix(kScheme.size());
  const size_t slash = uri.find('/');
  if (slash == std::string_view::npos) return std::nullopt;
  const std::string_view host = uri.substr(0, slash);
  std::string path;
  const std::string_view server = host == "localhost" ? std::string_view() : host;
  for (size_t i = slash; i < uri.size(); ++i) {
    if (uri[i] == '?' || uri[i] == '#') break;
    if (uri[i] != '%') {
      path.push_back(uri[i]);
      continue;
    }
    const int high = i + 2 < uri.size() ? HexValue(uri[i + 1]) : -1;
    const int low = high >= 0 ? HexValue(uri[i + 2]) : -1;
    if (low < 0) return std::nullopt;
    const char c = static_cast<char>(high * 16 + low);
    // A NUL would cut the path short where the system reads it.
    if (c == '\0') return std::nullopt;
    path.push_back(c);
    i += 2;
  }
  const std::optional<std::string> named = PathOfUriParts(server, std::move(path));
  if (!named) return std::nullopt;
  // The bytes of the URI's escapes are UTF-8.
  return PathOf(*named);
}

}  // namespace kovrel::cli
