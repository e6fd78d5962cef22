// kovrel-format: the engine's command-line face.

#include <cstdio>
#include <cstring>
#include <iostream>
#include <iterator>
#include <string>
#include <string_view>

#include "kovrel/formatter.h"
#include "utf8.h"

#ifndef KOVREL_VERSION
#define KOVREL_VERSION "3.2"
#endif

namespace {

using kovrel::FormatOptions;
using kovrel::FormatterState;
using kovrel::Text;

enum class Eol { Keep, CrLf, Lf };

struct Settings {
  FormatOptions options;
  Eol eol = Eol::Keep;
};

constexpr std::string_view kUsage =
    "Usage: kovrel-format [OPTION]...\n"
    "Formats the JASS, vJass or Zinc script on standard input (UTF-8) and writes\n"
    "the result to standard output.\n"
    "\n"
    "Options:\n"
    "  --no-format-spaces  only re-indent; leave the spacing of every line alone\n"
    "  --brackets          put a space inside parentheses: f( a, b )\n"
    "  --no-comma          leave commas as they are (no space after them)\n"
    "  --eol=keep|crlf|lf  line ends of the output; keep (the default) uses those\n"
    "                      of the input's first line break, CR LF if it has none\n"
    "  --help              show this help and exit\n"
    "  --version           show the version and exit\n"
    "\n"
    "Example:\n"
    "  kovrel-format --eol=lf < war3map.j > war3map.formatted.j\n"
    "\n"
    "Exit status: 0 on success, 2 on bad input or usage.\n";

int UsageError(const std::string& message) {
  std::cerr << "kovrel-format: " << message << "\nTry 'kovrel-format --help'.\n";
  return 2;
}

// The line end of the first line break in bytes, CR LF when there is none.
std::string_view FirstLineEnd(std::string_view bytes) {
  const size_t at = bytes.find_first_of("\r\n");
  if (at == std::string_view::npos) return "\r\n";
  if (bytes[at] == '\n') return "\n";
  return at + 1 < bytes.size() && bytes[at + 1] == '\n' ? "\r\n" : "\r";
}

}  // namespace

int main(int argc, char** argv) {
  Settings settings;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    }
    if (arg == "--version") {
      std::cout << "kovrel-format " KOVREL_VERSION "\n";
      return 0;
    }
    if (arg == "--no-format-spaces") {
      settings.options.FormatSpaces = false;
    } else if (arg == "--brackets") {
      settings.options.IncludeBrackets = true;
    } else if (arg == "--no-comma") {
      settings.options.IncludeComma = false;
    } else if (arg == "--eol=keep") {
      settings.eol = Eol::Keep;
    } else if (arg == "--eol=crlf") {
      settings.eol = Eol::CrLf;
    } else if (arg == "--eol=lf") {
      settings.eol = Eol::Lf;
    } else {
      return UsageError("unknown option '" + std::string(arg) + "'");
    }
  }

  std::string input(std::istreambuf_iterator<char>(std::cin), {});
  std::string_view body = input;
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  const bool bom = body.starts_with(kBom);
  if (bom) body.remove_prefix(kBom.size());

  Text text;
  if (auto error = kovrel::cli::DecodeUtf8(body, text)) {
    std::cerr << "kovrel-format: <stdin>: " << error->problem << " at byte offset "
              << error->offset + (bom ? kBom.size() : 0) << "\n";
    return 2;
  }
  const std::string_view eol = settings.eol == Eol::Lf     ? "\n"
                               : settings.eol == Eol::CrLf ? "\r\n"
                                                           : FirstLineEnd(body);
  input.clear();
  input.shrink_to_fit();

  FormatterState state;
  state.KeepInputLines = false;
  state.FillTables();
  state.Indent(text, settings.options, nullptr);
  text.clear();
  text.shrink_to_fit();
  state.Finish(u"'");

  std::string output;
  if (bom) output.append(kBom);
  for (const Text& line : state.Lines.Items()) {
    kovrel::cli::AppendUtf8(line, output);
    output.append(eol);
  }
  std::fwrite(output.data(), 1, output.size(), stdout);
  return std::fflush(stdout) == 0 ? 0 : 2;
}
