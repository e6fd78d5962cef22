// kovrel-format as a team uses it: settings committed in .editorconfig,
// options in either form, some lines only, folders with a summary.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>

#include "cli_support.h"

namespace {

using namespace kovrel::test;

// Unindented, two levels deep and with "g(1,2)", so one script shows the indent unit, its doubling
// and the spacing after a comma.
const std::string kNested =
    "function f takes nothing returns nothing\nif a then\ncall g(1,2)\nendif\nendfunction\n";

// The lines of a formatted script before its signature block.
std::string Body(std::string out) {
  // Output without a signature is returned whole, so the same helper serves both kinds of run.
  const size_t block = out.find("//Code indented");
  if (block == std::string::npos) return out;
  out.resize(block);
  // Two line breaks separate the script from the block, four bytes as CR LF or two as LF. A break
  // before those belongs to the script and stays: "endfunction", three LFs and the block give
  // "endfunction" and one LF.
  out.resize(out.size() - (out.ends_with("\r\n\r\n") ? 4 : 2));
  return out;
}

// First the lookup for single files, then for standard input under a given path, then for a whole
// folder rewritten in place. The order matters: the earlier runs print their result and leave the
// files unformatted, which the count of the -i run relies on.
TEST_F(ScriptTree, SettingsComeFromEditorConfigAndTheCommandLineWins) {
  // The file above the project is not read: the project's says root = true.
  Put(".editorconfig", "[*]\nkovrel_brackets = true\n");
  // Later sections override earlier ones key by key. lib.zn replaces the tabs of "[*]" with two
  // spaces, while sub/x.j keeps the tabs and changes just the comma and signature keys.
  Put("proj/.editorconfig",
      "root = true\n"
      "[*]\nindent_style = tab\nend_of_line = lf\n"
      "[*.zn]\nindent_style = space\nindent_size = 2\n"
      "[sub/**]\nkovrel_comma = false\nkovrel_signature = false\n"
      "[{common.j,Blizzard.j}]\nkovrel_skip = true\n");
  // Without a root line the lookup goes on to the project's file, and this nearer one wins for the
  // keys it sets.
  Put("proj/inner/.editorconfig", "[*.j]\nindent_size = 3\nindent_style = space\n");
  const fs::path project = root / "proj";
  const fs::path plain = Put("proj/plain.j", kNested);
  const fs::path zinc = Put("proj/lib.zn", "//! zinc\nlibrary A {\nfunction f() {\nx=1;\n}\n}\n");
  const fs::path sub = Put("proj/sub/x.j", kNested);
  const fs::path inner = Put("proj/inner/y.j", kNested);
  const fs::path vendored = Put("proj/common.j", "native Foo takes nothing returns nothing\n");

  const struct {
    const char* name;
    std::string args;
    fs::path file;
    std::string body;
  } cases[] = {
      {"tabs from the root file", "", plain,
       "function f takes nothing returns nothing\n\tif a then\n\t\tcall g(1, 2)\n\tendif\n"
       "endfunction\n"},
      {"a section for Zinc", "", zinc,
       "//! zinc\nlibrary A {\n  function f() {\n    x = 1;\n  }\n}\n"},
      {"a section for a folder, no signature", "", sub,
       "function f takes nothing returns nothing\n\tif a then\n\t\tcall g(1,2)\n\tendif\n"
       "endfunction\n"},
      {"a nearer file wins", "", inner,
       "function f takes nothing returns nothing\n   if a then\n      call g(1, 2)\n   endif\n"
       "endfunction\n"},
      {"the command line wins, in either form", "--indent 2 --eol=crlf", plain,
       "function f takes nothing returns nothing\r\n  if a then\r\n    call g(1, 2)\r\n  endif\r\n"
       "endfunction\r\n"},
      {"--no-config", "--no-config --eol lf", plain,
       "function f takes nothing returns nothing\n    if a then\n        call g(1, 2)\n    endif\n"
       "endfunction\n"},
      {"kovrel_skip leaves a file alone", "", vendored,
       "native Foo takes nothing returns nothing\n"},
  };
  for (const auto& c : cases) {
    // No mode option is given, so the result goes to standard output. The exit status is 0
    // although the text differs from the file.
    const Result r = Run(c.args + " " + Quote(c.file));
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    EXPECT_EQ(Body(r.out), c.body) << c.name;
  }
  // Body would cut a signature away unseen, so its absence is checked on the raw output.
  EXPECT_EQ(Run(Quote(sub)).out.find("//Code indented"), std::string::npos);

  // Standard input named for the lookup.
  Result r = RunFormat("--stdin-filepath " + Quote(project / "sub" / "z.j"), kNested);
  // z.j is never created; its path alone selects the settings for the text from standard input.
  // The expected body is that of the third row above, so a row inserted before it shifts this
  // index.
  EXPECT_EQ(Body(r.out), cases[2].body);
  // A skipped path hands standard input back as it came, here with its double space.
  r = RunFormat("--stdin-filepath=" + Quote(vendored), "native  Foo\n");
  EXPECT_EQ(r.out, "native  Foo\n");

  // A committed setup over the whole folder: tabs, vendored files untouched.
  Put("proj/Blizzard.j", "function  Blizzard takes nothing returns nothing\nendfunction\n");
  r = Run("-i " + Quote(project));
  EXPECT_EQ(r.status, 0) << r.err;
  // The four are plain.j, lib.zn, sub/x.j and inner/y.j; the two are common.j and Blizzard.j.
  EXPECT_EQ(r.err, "reformatted 4 files, 0 left unchanged, 2 skipped by .editorconfig\n");
  // 52 bytes are the first two lines: 40 characters and a line feed, then a tab, nine characters
  // and a line feed.
  EXPECT_EQ(ReadFile(plain).substr(0, 52),
            "function f takes nothing returns nothing\n\tif a then\n");
  EXPECT_EQ(ReadFile(vendored), "native Foo takes nothing returns nothing\n");
  EXPECT_EQ(ReadFile(project / "Blizzard.j"),
            "function  Blizzard takes nothing returns nothing\nendfunction\n");
  // Checking straight after the rewrite shows that the formatter accepts its own output under the
  // same settings.
  r = Run("--check " + Quote(project));
  EXPECT_EQ(r.status, 0);
  EXPECT_EQ(r.err, "0 of 4 files would change, 2 skipped by .editorconfig\n");
}

// The rows show how the keys combine. A tab style ignores the size of 8, "indent_size = tab" takes
// the 3 from tab_width, and "unset" cancels the 3 before it and brings back four spaces.
TEST_F(ScriptTree, StandardKeysReadAsEditorConfigReadsThem) {
  const std::string script = "function f takes nothing returns nothing\ncall g()\nendfunction\n";
  const struct {
    const char* keys;
    const char* indent;  // of the call line, or the error after FILE:2:
  } cases[] = {
      {"indent_size = 2", "  "},
      {"indent_style = tab\nindent_size = 8", "\t"},
      {"indent_style = space\nindent_size = tab\ntab_width = 3", "   "},
      {"indent_size = 3\nindent_size = unset", "    "},
      {"indent_style = tabs", "indent_style = tabs: tab or space"},
      {"indent_size = 40", "indent_size = 40: a number from 1 to 16, or tab"},
      {"end_of_line = lfcr", "end_of_line = lfcr: lf, crlf or cr"},
      {"charset = utf-32", "charset = utf-32: utf-8, utf-8-bom, latin1, utf-16be or utf-16le"},
  };
  int k = 0;
  for (const auto& c : cases) {
    // Each row gets a folder of its own, so no row's .editorconfig can reach another row's script.
    const std::string folder = "std" + std::to_string(k++);
    const fs::path config = Put(folder + "/.editorconfig", std::string("[*]\n") + c.keys + "\n");
    const Result r = Run("--eol=lf " + Quote(Put(folder + "/a.j", script)));
    // An equals sign in the expected text marks an error row, since an indent of blanks never
    // holds one. A new error row needs one in its message.
    if (std::string(c.indent).find('=') == std::string::npos) {
      EXPECT_EQ(r.status, 0) << c.keys << r.err;
      EXPECT_TRUE(Contains(r.out, "\n" + std::string(c.indent) + "call g()\n")) << c.keys << r.out;
    } else {
      EXPECT_EQ(r.status, 2) << c.keys;
      EXPECT_TRUE(Contains(r.err, config.string() + ":2: " + c.indent)) << r.err;
    }
  }
}

// Where no setting names the indentation, the house style keeps the file's.
TEST_F(ScriptTree, TheIndentationIsTheFilesOwnWhereNothingNamesIt) {
  // Three lines begin with tabs and one with four spaces, so tabs win and the odd line is brought
  // into step with them in asTabs.
  const std::string tabs = "function f takes nothing returns nothing\n\tif a then\n\t\tcall g()\n"
                           "\tendif\n    call h()\nendfunction\n";
  const std::string asTabs = "function f takes nothing returns nothing\n\tif a then\n\t\tcall "
                             "g()\n\tendif\n\tcall h()\nendfunction\n";
  const std::string asSpaces = "function f takes nothing returns nothing\n    if a then\n        "
                               "call g()\n    endif\n    call h()\nendfunction\n";
  const fs::path own = Put("own/a.j", tabs);
  const fs::path configured = Put("set/a.j", tabs);
  Put("set/.editorconfig", "[*]\nindent_style = space\n");
  EXPECT_EQ(Run("--eol=lf " + Quote(own)).out, asTabs);
  EXPECT_EQ(Run("--eol=lf --indent=4 " + Quote(own)).out, asSpaces);
  // A space style without a size already names the indentation, so the tabs in the file are not
  // consulted and four spaces are used.
  EXPECT_EQ(Run("--eol=lf " + Quote(configured)).out, asSpaces);
  // The classic style does not look at the file's own indentation either. The signature is
  // switched off because the whole output is compared.
  EXPECT_EQ(Run("--eol=lf --style=classic --no-signature " + Quote(own)).out, asSpaces);
}

// The same Zinc text is stored under different names and settings, so a difference in the output
// comes from how the language was chosen.
TEST_F(ScriptTree, TheLanguageComesFromTheSettingsTheNameOrTheCode) {
  // A Zinc file loaded with "//! import zinc" holds no marker.
  const std::string zinc = "library A {\nfunction f() {\nx=1;\n}\n}\n";
  const std::string asZinc = "library A {\n    function f() {\n        x = 1;\n    }\n}\n";
  // Read as JASS, library and function each open a level by their keyword and a brace closes none.
  // Both closing braces therefore stay two levels deep.
  const std::string asJass =
      "library A {\n    function f() {\n        x = 1;\n        }\n        }\n";
  // Signs of both: JASS, as a vJass file with a stray brace is.
  const std::string both = "library A {\nfunction f() {\nx=1;\n}\n}\nendfunction\n";
  const fs::path zn = Put("a.zn", zinc);
  const fs::path j = Put("b.j", zinc);
  const fs::path mixed = Put("m.j", both);
  const fs::path configured = Put("zinc/c.j", zinc);
  Put("zinc/.editorconfig", "[*]\nkovrel_language = zinc\n");
  const struct {
    const char* name;
    std::string args;
    fs::path file;
    // One row passes a temporary, asJass with a line added. Bound to a reference member in a
    // braced initializer, it lives as long as the array does.
    const std::string& body;
  } cases[] = {
      {"a .zn file is Zinc", "", zn, asZinc},
      {"a file whose code is Zinc's is Zinc", "", j, asZinc},
      {"a file with signs of both is JASS", "", mixed,
       asJass + "    endfunction\n"},
      {"the option says", "--language=jass", j, asJass},
      {"the option wins over the name", "--language jass", zn, asJass},
      {"the settings say", "", configured, asZinc},
  };
  for (const auto& c : cases) {
    const Result r = Run("--no-signature --eol=lf " + c.args + " " + Quote(c.file));
    EXPECT_EQ(r.out, c.body) << c.name;
  }
  // d.zn does not exist on disk; the ending of the given name is enough to choose Zinc.
  const Result r = RunFormat("--no-signature --stdin-filepath=" + Quote(root / "d.zn"), zinc);
  EXPECT_EQ(r.out, asZinc);

  Put("bad/.editorconfig", "[*]\nkovrel_language = lua\n");
  const Result bad = Run(Quote(Put("bad/d.j", zinc)));
  // A bad value in the settings ends the run with status 2 instead of falling back to a default.
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Contains(bad.err, "kovrel_language = lua: jass or zinc")) << bad.err;
}

TEST_F(ScriptTree, TheStyleComesFromTheOptionOrTheSettings) {
  // The blanks inside the parentheses tell the styles apart: the house style closes them up, the
  // classic style leaves them and adds the indent alone.
  const std::string script =
      "function f takes nothing returns nothing\ncall g( -1 , a )\nendfunction\n";
  const std::string classic =
      "function f takes nothing returns nothing\n    call g( -1 , a )\nendfunction\n";
  const std::string house =
      "function f takes nothing returns nothing\n    call g(-1, a)\nendfunction\n";
  const fs::path plain = Put("a.j", script);
  const fs::path configured = Put("classic/b.j", script);
  Put("classic/.editorconfig", "[*]\nkovrel_style = classic\n");
  const struct {
    const char* name;
    std::string args;
    fs::path file;
    std::string out;  // without a signature block
    bool signature;
  } cases[] = {
      {"the house style by default: no signature block", "", plain, house, false},
      {"the window's rules, signature and all", "--style=classic", plain, classic, true},
      {"from the settings", "", configured, classic, true},
      {"the command line wins", "--style kovrel", configured, house, false},
      {"without a signature", "--style=classic --no-signature", plain, classic, false},
      {"a signature asked for", "--signature", plain, house, true},
  };
  for (const auto& c : cases) {
    const Result r = Run("--eol=lf " + c.args + " " + Quote(c.file));
    EXPECT_EQ(r.status, 0) << c.name << ": " << r.err;
    // The text is compared without the signature and the signature looked for separately, so a row
    // can ask for either one with the same expected text.
    EXPECT_EQ(Body(r.out), c.out) << c.name;
    EXPECT_EQ(Contains(r.out, "//Code indented"), c.signature) << c.name;
  }
  Put("bad/.editorconfig", "[*]\nkovrel_style = fancy\n");
  const Result bad = Run(Quote(Put("bad/c.j", script)));
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Contains(bad.err, "kovrel_style = fancy: kovrel or classic")) << bad.err;
  // The option is held to the same names as the key, and a wrong one has the same status.
  EXPECT_EQ(Run("--style=fancy " + Quote(plain)).status, 2);
}

TEST_F(ScriptTree, TheHouseStylesRulesAreKeysOfTheirOwn) {
  // Three blank lines, a comment at three spaces and an opening brace on the function's line, so
  // each of the Zinc keys has something to act on. By default two blank lines remain, the comment
  // moves to four spaces and the brace stays attached.
  const std::string zinc = "//! zinc\nfunction f() {\n\n\n\n   // c\nx = 1;\n}\n";
  // The names differ in length and "y" has an extra blank before its equals sign. By default that
  // blank is kept, "columns" also lines up "real z", and "none" reduces the line to "integer y =
  // 22".
  const std::string jass = "globals\ninteger xx = 1\ninteger y  = 22\nreal z=3\nendglobals\n";
  const struct {
    const char* keys;
    std::string zinc, jass;
  } cases[] = {
      {"", "//! zinc\nfunction f() {\n\n\n    // c\n    x = 1;\n}\n",
       "globals\n    integer xx = 1\n    integer y  = 22\n    real z = 3\nendglobals\n"},
      {"kovrel_braces = keep\nkovrel_align = columns\n",
       "//! zinc\nfunction f() {\n\n\n    // c\n    x = 1;\n}\n",
       "globals\n    integer xx = 1\n    integer y  = 22\n    real    z  = 3\nendglobals\n"},
      {"kovrel_braces = own-line\nkovrel_max_blank_lines = 1\nkovrel_comment_indent = false\n"
       "kovrel_align = none\n",
       "//! zinc\nfunction f()\n{\n\n   // c\n    x = 1;\n}\n",
       "globals\n    integer xx = 1\n    integer y = 22\n    real z = 3\nendglobals\n"},
  };
  int k = 0;
  for (const auto& c : cases) {
    const std::string folder = std::to_string(k++);
    // The style is written out before the row's keys, so a row with no keys shows the house
    // style's own values.
    Put(folder + "/.editorconfig", std::string("[*]\nkovrel_style = kovrel\n") + c.keys);
    Result r = Run("--eol=lf " + Quote(Put(folder + "/a.zn", zinc)));
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, c.zinc) << c.keys;
    r = Run("--eol=lf " + Quote(Put(folder + "/b.j", jass)));
    EXPECT_EQ(r.out, c.jass) << c.keys;
  }
  // The blanks at the ends of blank and comment lines, as the standard key
  // asks (code lines are spaced by the style).
  Put("trailing/.editorconfig", "[*]\ntrim_trailing_whitespace = false\n");
  // The blanks after "call g()" go, as that is a code line. The blank line keeps its four and the
  // comment its two, and the comment stays in the first column.
  EXPECT_EQ(Run("--eol=lf " + Quote(Put("trailing/t.j", "function f takes nothing returns nothing\n"
                                                        "call g()  \n    \n// c  \nendfunction\n")))
                .out,
            "function f takes nothing returns nothing\n    call g()\n    \n// c  \nendfunction\n");
  // Library and scope bodies flush left, as many libraries are written.
  const std::string library =
      "library Table\nglobals\ninteger x = 0\nendglobals\nscope S\nfunction f takes nothing "
      "returns nothing\ncall g()\nendfunction\nendscope\nendlibrary\n";
  Put("flat/.editorconfig", "[*]\nkovrel_library_indent = false\n");
  // Library and scope add no level here, but globals and function bodies still indent theirs by
  // four spaces.
  EXPECT_EQ(Run("--eol=lf " + Quote(Put("flat/t.j", library))).out,
            "library Table\nglobals\n    integer x = 0\nendglobals\nscope S\nfunction f takes "
            "nothing returns nothing\n    call g()\nendfunction\nendscope\nendlibrary\n");
  // The window's rules take none of them.
  Put("classic/.editorconfig", "[*]\nkovrel_style = classic\nkovrel_braces = attach\n");
  // "attach" is set, yet under the classic style the brace still moves to a line of its own. The
  // key is accepted without an error.
  EXPECT_TRUE(Contains(Run(Quote(Put("classic/b.zn", zinc))).out, "function f()\n{"));
  Put("bad/.editorconfig", "[*]\nkovrel_braces = sideways\n");
  const Result bad = Run(Quote(Put("bad/c.zn", zinc)));
  EXPECT_EQ(bad.status, 2);
  EXPECT_TRUE(Contains(bad.err, "kovrel_braces = sideways: attach, own-line or keep")) << bad.err;
}

// The refusal holds for printing, rewriting, checking and diffing alike: status 2, nothing on
// standard output and one message on standard error. The file is read back after each mode, which
// matters most for -i.
TEST_F(ScriptTree, ALuaScriptIsNeverFormatted) {
  const std::string lua = "x = a~=b -- note\n";
  const fs::path file = Put("war3map.lua", lua);
  for (const char* mode : {"", "-i", "--check", "--diff"}) {
    const Result r = Run(std::string(mode) + " " + Quote(file));
    EXPECT_EQ(r.status, 2) << mode;
    EXPECT_EQ(r.out, "") << mode;
    EXPECT_EQ(r.err,
              "kovrel-format: " + file.string() + ": a Lua script, not JASS: left as it is\n")
        << mode;
    EXPECT_EQ(ReadFile(file), lua);
  }
}

// The folder holds three scripts that would change, and the two exclusions leave maps/a.j. The
// bare name "vendor" works although that folder lies below maps, and both forms of the option,
// with a blank and with an equals sign, are used together.
TEST_F(ScriptTree, ExcludedPathsAreLeftOutOfAFolder) {
  Put("maps/a.j", kNested);
  Put("maps/vendor/b.j", kNested);
  Put("maps/c.j", kNested);
  // A folder is named with or without "./" before it and "/" after it.
  for (const char* vendor : {"vendor", "./vendor", "vendor/", "./maps/vendor/"}) {
    const Result r = Run(std::string("--no-config --check --exclude ") + vendor +
                         " --exclude=maps/c.j " + Quote(root));
    // Status 1 means that a file would change, as opposed to 2 for an error.
    EXPECT_EQ(r.status, 1) << vendor;
    EXPECT_EQ(r.out, (root / "maps" / "a.j").string() + "\n") << vendor;
    EXPECT_EQ(r.err, "1 of 1 file would change\n") << vendor;
  }
  // Without its "./" this pattern names no folder at all, and it is refused instead of excluding
  // nothing or everything.
  EXPECT_EQ(Run("--exclude=./ " + Quote(root)).status, 2);
}

TEST_F(ScriptTree, ChecksReportAsJsonOrAsGithubAnnotations) {
  const fs::path open = Put("maps/open.j", "function f takes nothing returns nothing\nif a then\n");
  const fs::path fine =
      Put("maps/fine.j", "function g takes nothing returns nothing\nendfunction\n");
  // The byte 0xFF never occurs in UTF-8, so this file cannot be read as text.
  const fs::path bad = Put("maps/bad.j", "x\n\xFF\n");
  Result r = Run("--check --output-format=json " + Quote(root / "maps"));
  // The unreadable file decides the status: 2 outweighs the 1 that open.j alone would give. The
  // other files are still reported.
  EXPECT_EQ(r.status, 2);
  // There is one JSON object to a line. Keying them by path keeps the test independent of the
  // order in which files are reported.
  std::map<std::string, nlohmann::json> files;
  std::istringstream lines(r.out);
  for (std::string line; std::getline(lines, line);) {
    const nlohmann::json object = nlohmann::json::parse(line);
    files[object["file"]] = object;
  }
  ASSERT_EQ(files.size(), 3U) << r.out;
  EXPECT_EQ(files[open.string()]["changed"], true);
  EXPECT_EQ(files[open.string()]["findings"],
            nlohmann::json::parse(R"([{"line": 1, "message": "function without endfunction"},
                                      {"line": 2, "message": "if without endif"}])"))
      << files[open.string()];
  EXPECT_EQ(files[fine.string()]["changed"], false);
  EXPECT_TRUE(files[bad.string()]["error"].get<std::string>().starts_with("invalid UTF-8"));
  // The findings are already in the JSON, so they must not be repeated as warnings on standard
  // error.
  EXPECT_FALSE(Contains(r.err, "warning")) << r.err;

  r = Run("--check --output-format=github " + Quote(open));
  EXPECT_EQ(r.status, 1);
  // An annotation for a finding carries its line and is a warning; the one for the formatting
  // itself has no line and is an error.
  EXPECT_EQ(r.out, "::warning file=" + open.string() +
                       ",line=1::function without endfunction\n"
                       "::warning file=" +
                       open.string() +
                       ",line=2::if without endif\n"
                       "::error file=" +
                       open.string() + "::not formatted as kovrel-format formats it\n");
  // The report format belongs to --check, and without that option it is a usage error.
  EXPECT_EQ(Run("--output-format=json " + Quote(fine)).status, 2);
}

TEST_F(ScriptTree, AFolderWithoutScriptsSaysSo) {
  // The .keep file is there so that the folder exists; it is no script, and neither is the readme.
  Put("empty/.keep", "");
  Put("notes/readme.txt", "x");
  Put("maps/a.j", kNested);
  for (const char* folder : {"empty", "notes"}) {
    const Result r = Run("--check " + Quote(root / folder));
    // An empty result must not pass for success, or a mistyped folder in a build script would look
    // well formatted.
    EXPECT_EQ(r.status, 2) << folder;
    EXPECT_TRUE(Contains(r.err, "no scripts found in " + (root / folder).string())) << r.err;
  }
  // Named beside one that holds scripts, it is still an error.
  const Result both = Run("--check " + Quote(root / "maps") + " " + Quote(root / "notes"));
  EXPECT_EQ(both.status, 2);
  // The error does not stop the run: the script in the other folder is still checked and listed.
  EXPECT_TRUE(Contains(both.out, "a.j")) << both.out;
}

TEST(CliTest, SomeLinesOnlyAndNoSignature) {
  // Lines 3 to 4 only: the rest comes out byte for byte.
  const std::string input =
      "function f takes nothing returns nothing\r\nif a then\r\ncall g(1,2)\r\nset x=1\r\n"
      "endif\r\nendfunction";
  // The lines around the range stay as they are but still set the depth. The call is inside
  // function and if, so it gets eight spaces although the if above it has none.
  Result r = RunFormat("--no-config --lines 3:4", input);
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(r.out,
            "function f takes nothing returns nothing\r\nif a then\r\n        call g(1, 2)\r\n"
            "        set x = 1\r\nendif\r\nendfunction");
  // With --no-signature a block that the input already carries is removed, along with leaving out
  // a new one.
  r = RunFormat("--no-config --no-signature --eol=lf",
                "x=1\n//Code indented using Morvane's Kovrel\n");
  EXPECT_EQ(r.out, "x = 1\n");
  // One number is one line.
  EXPECT_EQ(RunFormat("--no-config --lines=3", input).out,
            RunFormat("--no-config --lines=3:3", input).out);
  // --color takes a value only after "=": what follows it is a path.
  const std::string path =
      (std::filesystem::temp_directory_path() / "kovrel-color-test.j").string();
  { std::ofstream(path) << "call g(1,2)\n"; }
  // If --color took the next word as its value, the path would be lost and the empty standard
  // input read instead. The escape in the output shows that the option works without a value even
  // when the output is captured.
  r = RunFormat("--no-config --diff --color " + Quote(path), "");
  EXPECT_EQ(r.status, 1) << r.err;
  EXPECT_TRUE(Contains(r.out, "\x1b[")) << r.out;
  std::filesystem::remove(path);
  // Usage errors name what is wrong.
  for (const char* args :
       {"--lines 4:3", "--lines=0:2", "--indent 17", "--indent", "--color=red", "--eol cr"}) {
    r = RunFormat(std::string("--no-config ") + args, "x");
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_TRUE(Contains(r.err, "Try 'kovrel-format --help'")) << args << ": " << r.err;
  }
}

TEST(CliTest, DiffInColor) {
  const std::string input = "set x=1\n";
  Result r = RunFormat("--no-config --diff --color=always", input);
  // Red marks the removed line and green the added one, and the color is reset before the line
  // break.
  EXPECT_TRUE(Contains(r.out, "\033[31m-set x=1\033[m\n\033[32m+set x = 1\033[m\n")) << r.out;
  r = RunFormat("--no-config --diff", input);  // not a terminal
  EXPECT_FALSE(Contains(r.out, "\033["));
  // Lines of a comment that read like a file's header ("--a" removed is
  // "---a") are a hunk's removed lines.
  const std::string comment = "function f takes nothing returns nothing\n/*\n--a\n*/\nendfunction\n";
  // Formatting indents "--a" by four spaces, so the diff removes "---a" and adds "+    --a". Told
  // by its first three characters alone, the removed line would be taken for the "---" header and
  // shown in bold.
  r = RunFormat("--no-config --diff --color=always", comment);
  EXPECT_TRUE(Contains(r.out, "\033[31m---a\033[m\n")) << r.out;
  EXPECT_TRUE(Contains(r.out, "\033[32m+    --a\033[m\n")) << r.out;
  // The real header is bold, and names standard input since no path was given.
  EXPECT_TRUE(Contains(r.out, "\033[1m+++ <stdin> (formatted)\033[m\n")) << r.out;
}

}  // namespace
