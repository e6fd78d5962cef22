#pragma once

// The settings each file is formatted with, for every front end of the
// command line: the batch runs and the language server alike.

#include <filesystem>
#include <optional>

#include "arguments.h"
#include "error.h"
#include "file_settings.h"
#include "format_job.h"

namespace kovrel::cli {

// The settings a file is formatted with: its .editorconfig's (unless
// --no-config) under the command line's, and the language its name says
// where neither does; the error when .editorconfig cannot be read or the
// file is not JASS (a .lua file).
std::optional<Error> SettingsFor(const Arguments& args, const std::filesystem::path& lookup,
                                 FileSettings& settings);
// What the engine is given for those settings; the encoding is the caller's.
JobSettings JobSettingsOf(const FileSettings& settings, const Arguments& args);

}  // namespace kovrel::cli
