#pragma once

// What a run reports besides its output: where the check found a change,
// and what formatting cannot mend.

#include <cstddef>
#include <cstdint>
#include <string>

namespace kovrel {

// Where formatting would change what the writer wrote: a code token, a
// string or rawcode, or the text of a comment. Found by a check that reads
// input and output with a lexer of its own; a run that finds one hands out
// nothing.
struct CodeChange {
  enum Kind : std::uint8_t { Code, String, Comment };
  Kind kind;
  size_t line;  // 1-based, in the input
};
// "the code", "a string", "a comment".
const char* Describe(CodeChange::Kind kind);

// What formatting cannot mend, found on the way: a closer that closes
// nothing ("endif without if", "} without {"), a block never closed, named
// at the line that opened it ("if without endif"), and a string or block
// comment that runs on to the end, at the line where it begins.
struct Finding {
  size_t line;          // input line, from 1
  std::string message;  // UTF-8
  bool operator==(const Finding&) const = default;
};

}  // namespace kovrel
