#pragma once

// Where the lines of a script begin, so that every message, diff and editor
// position names the same line for the same byte.

#include <cstddef>
#include <string_view>
#include <vector>

#include "kovrel/settings.h"

namespace kovrel {

// Lines in two readings. As JASS reads them (the formatter's lines, which
// its findings and refusals name, from 1): a line ends at CR LF, LF and a
// lone CR, but where the text has LFs, a lone CR inside a "//" comment is
// comment text. As an editor reads them (from 0): every CR LF, LF and lone
// CR ends a line. Where the bytes stop being UTF-8, the rest is read the
// editor's way in both.
class LineIndex {
 public:
  LineIndex() = default;
  explicit LineIndex(std::string_view bytes);

  // JASS lines; a final line break makes no empty last line, and an empty
  // text has none.
  size_t Count() const { return starts_.size(); }
  // The JASS line (from 1) that holds the byte at offset; an offset at or
  // past the end belongs to the last line (1 for an empty text).
  size_t LineAt(size_t offset) const;
  // Where a JASS line (from 1) begins; the size for a line past the last.
  size_t Start(size_t line) const;

  // The editor's line (from 0) that holds the byte at offset.
  size_t EditorLineAt(size_t offset) const;
  // Where an editor line (from 0) begins; the size for a line past the last.
  size_t EditorStart(size_t line) const;
  // An editor line (from 0) to the JASS line that holds its start, and a
  // JASS line to the editor line where it begins.
  size_t JassLine(size_t editorLine) const { return LineAt(EditorStart(editorLine)); }
  size_t EditorLine(size_t jassLine) const { return EditorLineAt(Start(jassLine)); }

 private:
  size_t size_ = 0;
  std::vector<size_t> starts_;
  // Where editor lines begin that no JASS line begins at: after a lone CR
  // that JASS reads as comment text. Empty for most texts.
  std::vector<size_t> inside_;
  // The editor lines' starts, where inside_ is not empty.
  std::vector<size_t> editor_;
};

// The lines of bytes as an editor reads them, each with its line end:
// every CR LF, LF and lone CR ends one, and the last may have none (a final
// line end makes no empty line after it). The line index's editor lines
// are these.
std::vector<std::string_view> EditorLines(std::string_view bytes);
// Where an editor line (from 0) of bytes begins; the size for a line past
// the last (the empty line after a final line end begins there too).
size_t EditorLineStart(std::string_view bytes, size_t line);
// The editor line (from 0) that holds the byte at offset, and where it
// begins; an offset at or past the end is on the last line, which after a
// final line end is the empty one there.
struct EditorPlace {
  size_t line;
  size_t start;
  bool operator==(const EditorPlace&) const = default;
};
EditorPlace EditorPlaceOf(std::string_view bytes, size_t offset);

// The line break a script uses most (a tie goes to the one met first), CR LF
// when it has none. A lone CR is chosen only for a text without an LF: where
// a text has one, a lone CR after a "//" comment would be read as comment
// text, so the output keeps LFs.
LineBreak MostCommonBreak(std::string_view utf8);

// The JASS line (from 1) of the first lone CR that JASS reads as text of a
// "//" comment (one beside LFs), or 0: with CR line ends written, it would
// end the comment there and make the rest of it code.
size_t LineOfCrInComment(std::string_view utf8);

}  // namespace kovrel
