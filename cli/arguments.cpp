#include "arguments.h"

#include <charconv>
#include <iostream>
#include <string_view>
#include <utility>

#ifndef KOVREL_VERSION
#error "KOVREL_VERSION is set by the build"
#endif

namespace kovrel::cli {

namespace {

constexpr std::string_view kUsage =
    R"(Usage: kovrel-format [OPTION]... [PATH]...
Formats JASS, vJass and Zinc scripts. With no PATH, or PATH "-", it reads
standard input and writes the result to standard output; with one file, it
writes the formatted file to standard output. Folders are searched for .j,
.ai, .zn, .vj and .jass files (hidden folders are skipped). An option that
takes a value takes it as --opt=VALUE or as --opt VALUE.

Modes:
  -i, --in-place        rewrite each file whose formatting differs
      --check           write nothing; list the files that would change and
                        exit with status 1 if there is one
      --diff            write nothing; print a unified diff of what would
                        change and exit with status 1 if there is one
      --color[=WHEN]    color the diff: auto (the default, on a terminal),
                        always (--color alone) or never
      --output-format=text|json|github  with --check or -i: how the list
                        of files and the warnings are written: text (the
                        default), one JSON object a file on standard
                        output, or GitHub Actions annotations

Formatting:
      --style=kovrel|classic  kovrel (the default): a unary minus joins its
                          operand (g(-1)), no blank before a comma, at a
                          line's end or inside brackets' ends, lined-up
                          tokens keep their places, comment lines take the
                          next code line's indentation, Zinc braces end the
                          lines that open blocks, at most two blank lines in
                          a row, and no signature block; classic: the
                          window's rules, signature block and all
      --no-format-spaces  only re-indent; leave the spacing of every line alone
      --brackets          put a space inside parentheses: f( a, b )
      --no-comma          leave commas as they are (no space after them)
      --indent=N|tab      one level of indentation: N spaces (1 to 16) or a
                          tab; by default the one most of a file's indented
                          code lines use (a tab, 2, 3 or 4 spaces; 4 where
                          none is indented), four spaces with --style=classic
      --eol=keep|crlf|lf  line ends of the output; keep (the default) uses
                          the one each file uses most (a lone CR only in a
                          file without LFs), CR LF if it has none. A line
                          break inside a string is always kept.
      --no-signature      add no signature block (old signature lines still
                          go)
      --signature         add the signature block (the kovrel style adds none)
      --language=jass|zinc  what the scripts are written in: jass (JASS and
                          vJass, with Zinc between "//! zinc" and
                          "//! endzinc") or zinc (Zinc throughout); by
                          default a .zn file is Zinc, and so is a file whose
                          code has Zinc's block lines ("library L {") and
                          none of JASS's ("endfunction", "globals") and no
                          "//! zinc" line; any other is JASS
      --changed[=REF]   format only the lines changed against the git
                          revision REF (HEAD by default); a file git does
                          not track counts as changed throughout
      --staged          only the lines staged for the next commit:
                          --check and --diff judge the staged text; -i
                          formats those lines in the file, and leaves a
                          file alone where it differs from the staged text
                          on them
      --lines=FIRST:LAST  format only these lines (repeatable; --lines=N is
                          N:N); every other
                          line comes out byte for byte, and no signature
                          line is added or removed: for an editor's "format
                          selection"

Files:
      --encoding=NAME   read and write NAME instead of UTF-8: one that keeps
                        the bytes of ASCII (windows-1252, gbk, big5,
                        shift_jis, euc-kr, cp949, koi8-r, ...), or UTF-16
                        or UTF-32; a byte-order mark is always kept
      --exclude=GLOB    leave out paths met in a folder that match GLOB (a
                        name, or a path below the folder if it holds a /);
                        repeatable
      --stdin-filepath=PATH  the name of standard input, for .editorconfig
                        and messages
      --no-config       ignore .editorconfig files
      --fast            skip the check that code, strings and comments stay
                        the same
      --lsp             serve the Language Server Protocol on standard
                        input and output (formatting, range formatting and
                        block warnings for an editor); --stdio, which
                        language clients add, may follow
  -q, --quiet           print nothing but errors (no list, summary or
                        warnings)
  -v, --verbose         also say, for each file, what was taken from its
                        own code where no setting names it (the language,
                        the indentation)
      --help            show this help and exit
      --version         show the version and exit

Settings: .editorconfig files are read as editors read them (upward from
each file until one says root = true): indent_style, indent_size,
end_of_line, trim_trailing_whitespace, charset (utf-8, utf-8-bom, latin1, utf-16be, utf-16le), and
kovrel_spaces, kovrel_brackets, kovrel_comma, kovrel_signature (true or
false), kovrel_encoding (an ICU name), kovrel_language (jass or zinc),
kovrel_style (classic or kovrel), kovrel_align (keep, columns or none),
kovrel_comment_indent and kovrel_library_indent (true or false),
kovrel_braces (attach, own-line or keep),
kovrel_max_blank_lines (a number) and
kovrel_skip = true (leave the file alone). Options on the command line win.
A settings file that cannot be read is an error for the files under it; an
encoding it or --encoding names is checked against each file's bytes.

Regions: the lines between the comment lines "// kovrel-format off" and
"// kovrel-format on" (or the end) come out as they are (their line ends
follow --eol). So does what is not JASS: the lines from "//! novjass" to
"//! endnovjass" and from "//! externalblock" to "//! endexternalblock",
and "<?" ... "?>" blocks (Lua for some World Editor variants). A file named
*.lua is not JASS and is never formatted.

What is kept: only white space around code changes. Code tokens, strings and
rawcodes (line breaks inside them too), and the text of every comment come
back as written; so do comment lines, lines inside a block comment or a
string, and blank lines (but for those at the ends of the text and, in Zinc,
those right above a lone brace). Before anything is written, the result is
read again and compared with the input (code, strings, comments); if anything
differs, nothing is written for that file. A file that cannot be read,
decoded or written is left as it was, and the other files are still
formatted. Only regular files are rewritten, keeping their owner, mode,
ACLs, extended attributes and hard links; a file that changed since it was
read, or is read-only, is left alone.

Warnings: what formatting cannot mend is reported on standard error as
FILE:LINE: warning: ..., whatever the mode: a closer that closes nothing
("endif without if", "} without {"), a block never closed (at the line that
opened it), and a string or block comment that runs on to the end; at most
five a file, then how many more. They do not change the exit status, and
none is printed where standard error goes into the same pipe or file as the
formatted script. Over several files, the summary names the files with
warnings and those that could not be formatted, each on a line of its own.

Exit status: 0 success; 1 --check or --diff found a file that would change;
2 an error (bad input, a file that could not be read or written, bad usage).

Examples:
  Editor filter (the current buffer, its name for .editorconfig):
    kovrel-format --stdin-filepath "$FILE" < "$FILE"
  Format lines 10 to 20 only:
    kovrel-format --lines 10:20 war3map.j
  Pre-commit check:
    kovrel-format --check scripts/ || { echo "run kovrel-format -i scripts/"; exit 1; }
  A folder of map scripts saved by an older editor, in place:
    kovrel-format -i --encoding=windows-1252 maps/
  Review what would change:
    kovrel-format --diff war3map.j | less -R
)";

// "FIRST:LAST", both whole numbers from 1, FIRST not past LAST.
bool ParseRange(std::string_view text, LineRange& range) {
  // One number is a range of one line.
  size_t colon = text.find(':');
  if (colon == std::string_view::npos) {
    const std::string both = std::string(text) + ":" + std::string(text);
    return ParseRange(both, range);
  }
  auto number = [](std::string_view digits, size_t& value) {
    const auto [end, error] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    return error == std::errc() && end == digits.data() + digits.size() && value > 0;
  };
  return number(text.substr(0, colon), range.first) && number(text.substr(colon + 1), range.last) &&
         range.first <= range.last;
}

}  // namespace

int UsageError(const std::string& message) {
  std::cerr << "kovrel-format: " << message << "\nTry 'kovrel-format --help'.\n";
  return 2;
}

namespace {

// Sets target to what value names among words; false for another value.
template <class Value, size_t N>
bool Choose(std::string_view value, const std::pair<std::string_view, Value> (&words)[N],
            Value& target) {
  for (const auto& [word, meaning] : words) {
    if (value == word) {
      target = meaning;
      return true;
    }
  }
  return false;
}

// "option takes a, b or c, not 'value'".
template <class Value, size_t N>
int NotOneOf(std::string_view option, std::string_view value,
             const std::pair<std::string_view, Value> (&words)[N]) {
  std::string listed;
  for (size_t k = 0; k < N; ++k)
    listed += std::string(k == 0 ? "" : k + 1 == N ? " or " : ", ") + std::string(words[k].first);
  return UsageError(std::string(option) + " takes " + listed + ", not '" + std::string(value) +
                    "'");
}

}  // namespace

int ParseArguments(int argc, char** argv, Arguments& args) {
  constexpr std::string_view kWithValue[] = {"--eol",      "--encoding", "--indent",
                                             "--lines",    "--exclude",  "--stdin-filepath",
                                             "--language", "--style",    "--output-format"};
  bool optionsEnd = false;
  for (int i = 1; i < argc; ++i) {
    std::string_view arg = argv[i];
    if (optionsEnd || arg == "-" || !arg.starts_with("-")) {
      args.paths.emplace_back(arg);
      continue;
    }
    // --opt=VALUE and --opt VALUE.
    std::string_view value;
    bool hasValue = false;
    for (std::string_view option : kWithValue) {
      if (arg == option) {
        if (i + 1 >= argc) return UsageError(std::string(option) + " needs a value");
        value = argv[++i];
        hasValue = true;
      } else if (arg.starts_with(option) && arg.size() > option.size() &&
                 arg[option.size()] == '=') {
        value = arg.substr(option.size() + 1);
        arg = option;
        hasValue = true;
      }
      if (hasValue) break;
    }
    // An option whose value may be left out takes one only after "=":
    // "--color war3map.j" colours the diff of war3map.j.
    if (arg.starts_with("--color=")) {
      value = arg.substr(8);
      arg = "--color";
      hasValue = true;
    } else if (arg == "--color") {
      value = "always";
    } else if (arg.starts_with("--changed=")) {
      value = arg.substr(10);
      arg = "--changed";
      hasValue = true;
    }
    if (hasValue && value.empty()) return UsageError(std::string(arg) + " needs a value");
    if (arg == "--") {
      optionsEnd = true;
    } else if (arg == "--help" || arg == "-h") {
      std::cout << kUsage;
      return 0;
    } else if (arg == "--version") {
      std::cout << "kovrel-format " KOVREL_VERSION "\nLicensed under the MIT licence.\n";
      return 0;
    } else if (arg == "-i" || arg == "--in-place" || arg == "--check" || arg == "--diff") {
      const Mode mode = arg == "--check"  ? Mode::Check
                        : arg == "--diff" ? Mode::Diff
                                          : Mode::InPlace;
      if (args.mode != Mode::Print && args.mode != mode)
        return UsageError("choose one of -i, --check and --diff");
      args.mode = mode;
    } else if (arg == "--no-format-spaces") {
      args.given.spaces = false;
    } else if (arg == "--brackets") {
      args.given.brackets = true;
    } else if (arg == "--no-comma") {
      args.given.comma = false;
    } else if (arg == "--no-signature") {
      args.given.signature = false;
    } else if (arg == "--signature") {
      args.given.signature = true;
    } else if (arg == "--style") {
      args.given.style = StyleOf(std::string(value));
      if (!args.given.style)
        return UsageError("--style takes classic or kovrel, not '" + std::string(value) + "'");
    } else if (arg == "--eol") {
      static constexpr std::pair<std::string_view, Eol> kEols[] = {
          {"keep", Eol::Keep}, {"crlf", Eol::CrLf}, {"lf", Eol::Lf}};
      Eol eol{};
      if (!Choose(value, kEols, eol)) return NotOneOf(arg, value, kEols);
      args.given.eol = eol;
    } else if (arg == "--indent") {
      if (!IndentUnitOf(std::string(value)))
        return UsageError("--indent takes a number from 1 to 16 or tab, not '" +
                          std::string(value) + "'");
      args.given.indent = value;
    } else if (arg == "--encoding") {
      args.given.encoding = value;
    } else if (arg == "--language") {
      args.given.language = LanguageOf(std::string(value));
      if (!args.given.language)
        return UsageError("--language takes jass or zinc, not '" + std::string(value) + "'");
    } else if (arg == "--lines") {
      LineRange range{};
      if (!ParseRange(value, range))
        return UsageError("--lines takes FIRST:LAST or LINE, from line 1, not '" +
                          std::string(value) + "'");
      args.lines.push_back(range);
    } else if (arg == "--exclude") {
      // "./vendor", "vendor/" and "vendor" name the same folder.
      std::string_view glob = value;
      while (glob.starts_with("./")) glob.remove_prefix(2);
      while (glob.size() > 1 && glob.ends_with('/')) glob.remove_suffix(1);
      if (glob.empty() || glob == "/" || glob == ".")
        return UsageError("--exclude takes a name or a path below the folder, not '" +
                          std::string(value) + "'");
      args.excludes.emplace_back(glob);
    } else if (arg == "--stdin-filepath") {
      args.stdinPath = value;
    } else if (arg == "--color") {
      static constexpr std::pair<std::string_view, Color> kColors[] = {
          {"auto", Color::Auto}, {"always", Color::Always}, {"never", Color::Never}};
      if (!Choose(value, kColors, args.color)) return NotOneOf(arg, value, kColors);
    } else if (arg == "--output-format") {
      static constexpr std::pair<std::string_view, OutputFormat> kFormats[] = {
          {"text", OutputFormat::Text},
          {"json", OutputFormat::Json},
          {"github", OutputFormat::Github}};
      if (!Choose(value, kFormats, args.outputFormat)) return NotOneOf(arg, value, kFormats);
    } else if (arg == "--changed" || arg == "--staged") {
      if (args.git) return UsageError("choose one of --changed and --staged");
      GitChanges changes;
      changes.staged = arg == "--staged";
      if (hasValue) {
        // A revision, not an option of git's.
        if (value.starts_with("-"))
          return UsageError("--changed takes a revision, not '" + std::string(value) + "'");
        changes.revision = value;
      }
      args.git = changes;
    } else if (arg == "--no-config") {
      args.noConfig = true;
    } else if (arg == "--fast") {
      args.fast = true;
    } else if (arg == "--lsp") {
      args.lsp = true;
    } else if (arg == "--stdio") {
      args.stdio = true;
    } else if (arg == "-q" || arg == "--quiet") {
      args.quiet = true;
    } else if (arg == "-v" || arg == "--verbose") {
      args.verbose = true;
    } else {
      return UsageError("unknown option '" + std::string(argv[i]) + "'");
    }
  }
  if (args.git && !args.lines.empty())
    return UsageError("--lines goes with neither --changed nor --staged");
  // The reports go to standard output, which the script or the diff holds
  // in the other modes.
  if (args.outputFormat != OutputFormat::Text && args.mode != Mode::Check &&
      args.mode != Mode::InPlace)
    return UsageError("--output-format=json and github go with --check or -i");
  return -1;
}

}  // namespace kovrel::cli
