#pragma once

// What a script's own code says where no setting does: the language it is
// written in and the indentation its author uses.

#include <string_view>

#include "kovrel/settings.h"
#include "kovrel/text.h"

namespace kovrel {

// Zinc where the code has Zinc's block lines ("library L {", "struct S {",
// "function f() -> integer {", a brace on a line of its own) and nothing
// only JASS has: no "globals", no "endfunction" or other end word, and no
// "//! zinc" line (such a text is JASS with Zinc sections). JASS otherwise.
// Strings, comments and text that is not JASS (novjass, external blocks,
// "<?" ... "?>") say nothing. bytes: UTF-8, as Format takes it.
Language LanguageOfCode(std::string_view bytes);

// The unit of indentation most of the indented code lines use: a tab where
// more code lines begin with a tab than with a space, else the step (2, 3
// or 4 spaces) by which a code line most often goes further in than the
// code line before it; four spaces where the code says nothing. Lines that
// begin inside a string, a comment or text that is not JASS are not read.
Text IndentUnitOfCode(std::string_view bytes);

}  // namespace kovrel
