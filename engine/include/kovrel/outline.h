#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "kovrel/settings.h"
#include "kovrel/text.h"

namespace kovrel {

// A block of a script, for an editor's outline and folding: where it opens
// and closes, read as the formatter reads blocks.
struct ScriptBlock {
  // The word that opens it, lower case ("function", "method", "struct",
  // "library", "scope", "module", "interface", "globals", "if", "loop",
  // "static if", "textmacro"), "native" for a native's line, "{" for any
  // other Zinc block and "comment" for a block comment over several lines.
  // A Zinc block that a header such as "function f()" or "struct S" opens
  // takes that header's word.
  std::string kind;
  std::string name;  // UTF-8, the name after the word; empty where there is none
  size_t firstLine;  // from 1, as JASS reads lines
  size_t lastLine;   // the closer's line, or the last line where none comes
};

// The blocks of a text, ordered by their first line (an outer one before
// the blocks inside it). utf8: as Format takes it; language: as
// RunSettings::language.
std::vector<ScriptBlock> ScriptBlocks(std::string_view utf8, Language language);

// Whether a code line begins with a word that closes a block ("endif",
// "else", "endfunction", ...), read as the formatter reads block words.
bool BeginsWithCloser(TextView line);

}  // namespace kovrel
