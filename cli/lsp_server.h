#pragma once

#include "arguments.h"

namespace kovrel::cli {

// Serves the Language Server Protocol on standard input and output until the
// client asks the server to exit or closes its end: formatting, range
// formatting and the engine's findings as diagnostics, with the settings of
// each document's .editorconfig under the command line's. Returns the exit
// status: 0 when the client shut the server down first, else 1.
int ServeLsp(const Arguments& args);

}  // namespace kovrel::cli
