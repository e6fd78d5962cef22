#pragma once

// The one reading of where a script's lines end, for every caller: the
// formatter, the line index, the outline and the window's recover text.

#include <string_view>
#include <type_traits>

#include "block_words.h"
#include "buffers.h"
#include "kovrel/settings.h"
#include "kovrel/text.h"
#include "utf8.h"

namespace kovrel {

// "\r\n", "\n", "\r" or nothing; CR LF for Usual.
TextView BreakText(LineBreak brk);

// Where the text has an LF and a lone CR, a CR may stand inside a comment,
// and only lexing tells where its lines end.
bool NeedsLexedLines(std::string_view bytes);

// Splits UTF-8 (or WTF-8) bytes into lines, decoded one at a time: at CR LF,
// LF and a lone CR; but where the text has LFs (see NeedsLexedLines), a lone
// CR in a "//" comment is comment text, as JASS runs such a comment to the
// LF. A final line break makes no empty last line.
class ScriptLines {
 public:
  // lexed: as NeedsLexedLines says for the whole text; reader: what the
  // lines before left, where the text goes on from them.
  explicit ScriptLines(bool lexed, const LoneCrReader& reader = {})
      : lexed_(lexed), reader_(reader) {}

  // Hands the lines of bytes to onLine(TextView line, LineBreak brk), the
  // last one with Usual where no break follows it. An onLine that returns
  // bool stops the split by returning false.
  template <class OnLine>
  void Split(std::string_view bytes, OnLine&& onLine) {
    size_t pos = 0;
    while (pos < bytes.size()) {
      size_t end = LineEnd(bytes, pos);
      // A line takes no more UTF-16 units than UTF-8 bytes.
      size_t units = WidenValidUtf8(bytes.substr(pos, end - pos), buffer_.Room(end - pos));
      if (lexed_) {
        if (end < bytes.size() && bytes[end] == '\r' &&
            (end + 1 == bytes.size() || bytes[end + 1] != '\n') &&
            reader_.CommentRunsOn(TextView(buffer_.Room(units), units))) {
          // The comment runs on to the LF (or CR LF) that ends it.
          const size_t lf = bytes.find('\n', end);
          const size_t stop =
              lf == std::string_view::npos ? bytes.size() : (bytes[lf - 1] == '\r' ? lf - 1 : lf);
          char16_t* room = buffer_.Room(units + stop - end, units);
          units += WidenValidUtf8(bytes.substr(end, stop - end), room + units);
          end = stop;
        }
        reader_.Passed(TextView(buffer_.Room(units), units));
      }
      const TextView line(buffer_.Room(units), units);
      start_ = pos;
      end_ = end;
      if (end == bytes.size()) {
        onLine(line, LineBreak::Usual);
        break;
      }
      const bool crLf = bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n';
      const LineBreak brk = crLf ? LineBreak::CrLf : (bytes[end] == '\n' ? LineBreak::Lf : LineBreak::Cr);
      if constexpr (std::is_same_v<decltype(onLine(line, brk)), bool>) {
        if (!onLine(line, brk)) break;
      } else {
        onLine(line, brk);
      }
      pos = end + (crLf ? 2 : 1);
    }
  }
  // What the lines so far leave open (followed where lexed only).
  const LoneCrReader& reader() const { return reader_; }
  // Where the line last handed on begins, and where its break begins.
  size_t start() const { return start_; }
  size_t end() const { return end_; }

 private:
  bool lexed_;
  LoneCrReader reader_;
  size_t start_ = 0;
  size_t end_ = 0;
  UnitBuffer<char16_t> buffer_;
};

}  // namespace kovrel
