#pragma once

// The engine's passes and their helpers; private to the engine and its tests.

#include <vector>

#include "kovrel/formatter.h"
#include "lexer.h"

namespace kovrel {

// Keyword indenter for JASS and vJass.
void FillKeywordTables(FormatterState& state);
void AlignJass(FormatterState& state);

// Brace indenter for Zinc.
void AlignZinc(FormatterState& state);

// Operator shielding.
Text MakeRandomWord(int n);
void FillOperatorTables(FormatterState& state);
Text CryptString(const FormatterState& state, TextView toCrypt, TextView aText);
Text DecryptString(const FormatterState& state, TextView toCrypt, TextView aText);
Text CryptLine(const FormatterState& state, TextView aline);
Text DecryptLine(const FormatterState& state, TextView aline);

// Line normaliser. start says what is open where aline begins (a block
// comment carried over from the lines above), so that quotes inside a
// comment are not taken for literals.
Text NormaliseLine(FormatterState& state, TextView aline, LexState start);
// The same into out, whose buffer is reused.
void NormaliseInto(const FormatterState& state, TextView aline, LexState start, Text& out);
Text CollapseSpaceRuns(TextView text);

// What is open at the start of each line; one entry more than there are
// lines, the last one saying what is open at the very end.
std::vector<LexState> LineStartStates(const std::vector<Text>& lines);

// Stores body behind IndentLevel copies of IndentUnit (none at level 0 or
// below) in line, reusing its buffer.
void SetIndented(const FormatterState& state, TextView body, Text& line);

// Advances CurrentLine and reports the share of Lines done.
void LineDone(FormatterState& state);

// Writes src into dst with every occurrence of pattern replaced by
// replacement (left to right, never overlapping). Returns whether it found one.
bool ReplaceAllInto(TextView src, TextView pattern, TextView replacement, Text& dst);

}  // namespace kovrel
