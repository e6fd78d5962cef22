#pragma once

#include <cstddef>
#include <optional>
#include <string>

namespace kovrel::cli {

// What went wrong with one input, the file, or the command line: one line
// for the user, without the file's name, which the caller puts in front.
struct Error {
  std::string message;
  // Where in the input's bytes, for a fault in them; the message is then
  // completed with the line and column.
  std::optional<size_t> offset = std::nullopt;
  // The setting that the fault contradicts (an encoding), named at the end.
  std::string setting = {};
};

}  // namespace kovrel::cli
