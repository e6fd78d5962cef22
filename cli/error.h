#pragma once

#include <string>

namespace kovrel::cli {

// What went wrong with one input, the file, or the command line: one line
// for the user, without the file's name, which the caller puts in front.
struct Error {
  std::string message;
};

}  // namespace kovrel::cli
