#pragma once

#include <cstdint>
#include <string>

namespace kovrel::bench {

// Deterministic generated scripts for the benchmarks.

// A map script of about `bytes` bytes: globals blocks, nested functions,
// string-heavy lines, comments, vJass libraries and structs, with a Zinc
// library when withZinc is set (which makes the whole text Zinc).
std::string MakeScript(size_t bytes, bool withZinc, std::uint32_t seed = 12345);

// Adversarial shapes, each about `bytes` bytes, by name: quotes-line,
// zinc-braces-line, blank-lines-brace, long-line, nested-blocks,
// operator-line (a line of "operator" literals), diff-lines (for --diff).
std::string MakeShape(const std::string& name, size_t bytes);

}  // namespace kovrel::bench
