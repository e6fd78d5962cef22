#pragma once

#include "kovrel/formatter.h"

namespace kovrel::test {

// The normalisation of one trimmed code line by whole-line rewriting steps,
// one per rule.
Text ReferenceNormalise(const FormatOptions& options, TextView aline);

}  // namespace kovrel::test
