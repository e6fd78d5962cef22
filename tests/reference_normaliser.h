#pragma once

#include "kovrel/formatter.h"
#include "lexer.h"

namespace kovrel::test {

// The normalisation of one line by whole-line rewriting steps, one per rule.
Text ReferenceNormalise(FormatterState& state, TextView aline);

}  // namespace kovrel::test
