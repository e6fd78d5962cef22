// kovrel-format among things that go wrong: unreadable input, special
// files, files that change, metadata, encodings, memory, signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <functional>
#include <new>
#include <thread>

#include "cli_support.h"
#include "file_reading.h"
#include "file_replacing.h"
#include "format_job.h"

namespace {

using namespace kovrel::test;
using kovrel::cli::FileIdentity;
using kovrel::cli::FileReplacer;

TEST(CliTest, InputThatCannotBeReadIsAnErrorAndNothingIsWritten) {
  const fs::path folder = fs::temp_directory_path();
  const struct {
    const char* name;
    std::string args, stdinFrom, message;
  } cases[] = {
      {"a folder as standard input", "", "< " + Quote(folder), "cannot read: Is a directory"},
      {"standard input closed", "", "<&-", "cannot read: Bad file descriptor"},
      {"an endless source of NULs", "", "< /dev/zero", "not a text file"},
      {"a device named", "--check /dev/null", "", "a device, not a regular file"},
      {"an endless device named", "--check /dev/zero", "", "a device, not a regular file"},
      {"a file that is not there", "--check " + Quote(folder / "no-such-file.j"), "",
       "cannot read: No such file or directory"},
  };
  for (const auto& c : cases) {
    const Result r = RunFormatAs("", c.args, "", c.stdinFrom);
    EXPECT_EQ(r.status, 2) << c.name;
    EXPECT_EQ(r.out, "") << c.name;
    EXPECT_TRUE(Contains(r.err, c.message)) << c.name << ": " << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << c.name << ": " << r.err;
  }
}

TEST_F(ScriptTree, OnlyRegularFilesAreRewritten) {
  const fs::path pipe = root / "pipe.j";
  ASSERT_EQ(::mkfifo(pipe.c_str(), 0644), 0);
  const Result r = Run("-i " + Quote(pipe));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "a FIFO, not a regular file")) << r.err;
  EXPECT_TRUE(fs::is_fifo(pipe));
}

// Owner, group, mode, extended attributes and ACLs, and hard links stay; a
// read-only file is left alone.
TEST_F(ScriptTree, InPlaceKeepsWhatTheFileIsBesidesItsBytes) {
  const fs::path kept = Put("kept.j", kScript);
  fs::permissions(kept, fs::perms(0640));
  bool attributes = ::setxattr(kept.c_str(), "user.kovrel", "x", 1, 0) == 0;
  // An ACL granting user 65534 read access (the kernel's binary form).
  const unsigned char acl[] = {2,    0, 0, 0,                           // version
                               1,    0, 6, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // owner rw
                               2,    0, 4, 0, 0xFE, 0xFF, 0,    0,      // user 65534 r
                               4,    0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // group r
                               0x10, 0, 4, 0, 0xFF, 0xFF, 0xFF, 0xFF,   // mask r
                               0x20, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF};  // others none
  attributes =
      attributes && ::setxattr(kept.c_str(), "system.posix_acl_access", acl, sizeof acl, 0) == 0;
  if (IsRoot()) {
    ASSERT_EQ(::chown(kept.c_str(), 65534, 65534), 0);
  }
  struct stat before {};
  ASSERT_EQ(::stat(kept.c_str(), &before), 0);

  const fs::path linked = Put("linked.j", kScript);
  const fs::path otherName = root / "other-name.j";
  fs::create_hard_link(linked, otherName);
  const fs::path readOnly = Put("read-only.j", kScript);
  fs::permissions(readOnly, fs::perms(0444));

  const Result r = Run("-i " + Quote(kept) + " " + Quote(linked) + " " + Quote(readOnly));
  EXPECT_EQ(r.status, 2);
  // The copy of the hard-linked file's old content is named before it is written.
  EXPECT_TRUE(Contains(r.err, linked.string() + ": is rewritten through itself")) << r.err;
  EXPECT_EQ(WithoutRewriteNotes(r.err),
            "kovrel-format: " + readOnly.string() +
                ": cannot write: the file is read-only; left as it is\n");

  struct stat after {};
  ASSERT_EQ(::stat(kept.c_str(), &after), 0);
  EXPECT_TRUE(Contains(ReadFile(kept), "    call g(1, 2)"));
  EXPECT_EQ(after.st_uid, before.st_uid);
  EXPECT_EQ(after.st_gid, before.st_gid);
  EXPECT_EQ(after.st_mode, before.st_mode);
  if (attributes) {
    char value[8] = {};
    EXPECT_EQ(::getxattr(kept.c_str(), "user.kovrel", value, sizeof value), 1);
    unsigned char readBack[64] = {};
    EXPECT_EQ(::getxattr(kept.c_str(), "system.posix_acl_access", readBack, sizeof readBack),
              static_cast<ssize_t>(sizeof acl));
  }
  EXPECT_TRUE(Contains(ReadFile(otherName), "    call g(1, 2)"));
  EXPECT_TRUE(fs::equivalent(linked, otherName));
  EXPECT_EQ(ReadFile(readOnly), kScript);
}

TEST_F(ScriptTree, FoldersThatCannotBeReadOrWrittenAreNamedAndTheRestGoesOn) {
  Put("a/locked/x.j", kScript);
  const fs::path after = Put("b/y.j", kScript);
  const fs::path longName = Put(std::string(250, 'n') + ".j", kScript);
  const fs::path inReadOnly = Put("ro/z.j", kScript);
  const fs::path lineBreak = Put("c/line\nbreak.j", kScript);
  for (const auto& entry : fs::recursive_directory_iterator(root))
    fs::permissions(entry.path(), entry.is_directory() ? fs::perms::all : fs::perms(0666));
  fs::permissions(root, fs::perms::all);
  fs::permissions(root / "a" / "locked", fs::perms::none);
  fs::permissions(root / "ro", fs::perms(0555));

  // Root may read and write anything; an unprivileged user meets the locks.
  Result r = RunFormatAs(AsUser(), "--check " + Quote(root));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, (root / "a" / "locked").string() + ": cannot read folder")) << r.err;
  EXPECT_TRUE(Contains(r.out, after.string() + "\n")) << r.out;
  // A name with a line break stays on one line.
  EXPECT_TRUE(Contains(r.out, "$'" + (root / "c").string() + "/line\\nbreak.j'\n")) << r.out;

  r = RunFormatAs(AsUser(), "-i " + Quote(longName) + " " + Quote(inReadOnly));
  EXPECT_TRUE(Contains(ReadFile(longName), "    call g(1, 2)"));
  EXPECT_EQ(WithoutRewriteNotes(r.err),
            "kovrel-format: " + inReadOnly.string() +
                ": cannot write: the folder is not writable (the file is replaced through a "
                "new file beside it)\n");
  EXPECT_EQ(ReadFile(inReadOnly), kScript);
}

TEST(CliTest, EncodingsKeepEveryByteJassReads) {
  auto utf16 = [](const std::string& ascii, bool little) {
    std::string out;
    for (char c : ascii) {
      out += little ? std::string{c, '\0'} : std::string{'\0', c};
    }
    return out;
  };
  const std::string le = utf16("set x=1\n", true);
  const std::string leOut = utf16("set x = 1\n", true);
  const std::string be = utf16("set x=1\n", false);
  const std::string beOut = utf16("set x = 1\n", false);
  std::string utf32In, utf32Out;
  for (char c : std::string("set x=1\n")) utf32In += std::string{c, '\0', '\0', '\0'};
  for (char c : std::string("set x = 1\n")) utf32Out += std::string{c, '\0', '\0', '\0'};
  const struct {
    const char* encoding;
    std::string input, output;
  } cases[] = {
      // cp949 shows a byte 0x5C as ₩; to JASS it is a backslash.
      {"cp949", "set s=\"say \\\"x=1\\\" now\"+t\n", "set s = \"say \\\"x=1\\\" now\" + t\n"},
      {"ibm-943", "set s=\"say \\\"x=1\\\" now\"+t\n", "set s = \"say \\\"x=1\\\" now\" + t\n"},
      // Characters whose second byte is 0x5C (ソ, 功, 乗) stay whole.
      {"shift_jis",
       "set s=\"\x83\x5C"
       "a\"+t\n",
       "set s = \"\x83\x5C"
       "a\" + t\n"},
      {"big5", "set s=\"\xA5\x5C\xAF\xE0\"+t\n", "set s = \"\xA5\x5C\xAF\xE0\" + t\n"},
      {"gbk",
       "set s=\"\x81\x5C"
       "x\"+t\n",
       "set s = \"\x81\x5C"
       "x\" + t\n"},
      // One byte-order mark, at the start, as the file had it.
      {"UTF-16", "\xFF\xFE" + le, "\xFF\xFE" + leOut},
      {"UTF-16", be, beOut},
      {"UTF-16LE", le, leOut},
      {"UTF-16BE", "\xFE\xFF" + be, "\xFE\xFF" + beOut},
      {"UTF-32", std::string("\xFF\xFE\0\0", 4) + utf32In,
       std::string("\xFF\xFE\0\0", 4) + utf32Out},
  };
  for (const auto& c : cases) {
    const Result r = RunFormat(std::string("--eol=lf --encoding=") + c.encoding, c.input);
    EXPECT_EQ(r.status, 0) << c.encoding << ": " << r.err;
    EXPECT_EQ(r.out.substr(0, c.output.size()), c.output) << c.encoding;
  }
  // A character ending in 0x5C before a quote: JASS reads the quote as
  // escaped, so the string goes on; formatting would change it.
  Result r = RunFormat("--encoding=shift_jis", "set s=\"\x95\x5C\"+t\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "as JASS reads the bytes")) << r.err;
  // Two byte sequences for one character: the second would not come back.
  r = RunFormat("--encoding=shift_jis", "set s=\"\x87\x90\"\n");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err,
                       "cannot be written back byte for byte in shift_jis at line 1, "
                       "column 8 (byte offset 7)"))
      << r.err;
  r = RunFormat("--encoding=ibm-037", "x");
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "not supported")) << r.err;
}

// A settings file is a claim about the files under it: one that cannot be
// read is an error, never taken as absent, and an encoding it names is
// checked against the bytes before anything is written.
TEST_F(ScriptTree, SettingsThatCannotBeTrustedLeaveTheFilesAlone) {
  const std::string ascii = "function f takes nothing returns nothing\ncall g(1,2)\nendfunction\n";
  std::string le;
  for (char c : ascii) le += std::string{c, '\0'};
  auto keys = [](int count, const char* line) {
    std::string text = "root = true\n[*]\n";
    for (int i = 0; i < count; ++i) text += "k" + std::to_string(i) + line;
    return text;
  };
  const std::string lines200k = keys(200000, " = v\n");
  const std::string lines100k = keys(100000, "=1\n");  // under 1 MB
  const struct {
    const char* name;
    std::function<void(const fs::path& folder)> make;  // makes the folder's .editorconfig
    std::string bytes;                                 // of the script
    std::string message;
  } cases[] = {
      {"unreadable",
       [](const fs::path& folder) {
         WriteFile(folder / ".editorconfig", "[*]\nkovrel_skip = true\n");
         fs::permissions(folder / ".editorconfig", fs::perms::none);
       },
       ascii, ".editorconfig: cannot be read: Permission denied"},
      {"a symbolic link loop",
       [](const fs::path& folder) {
         fs::create_symlink(".editorconfig", folder / ".editorconfig");
       },
       ascii, ".editorconfig: a symbolic link that loops"},
      {"a dangling symbolic link",
       [](const fs::path& folder) { fs::create_symlink("gone", folder / ".editorconfig"); }, ascii,
       ".editorconfig: a symbolic link to nothing"},
      {"a FIFO, which would never open",
       [](const fs::path& folder) { ::mkfifo((folder / ".editorconfig").c_str(), 0644); }, ascii,
       ".editorconfig: a FIFO, not a settings file"},
      {"a link to an endless device",
       [](const fs::path& folder) { fs::create_symlink("/dev/zero", folder / ".editorconfig"); },
       ascii, ".editorconfig: a device, not a settings file"},
      {"200,000 keys",
       [&](const fs::path& folder) { WriteFile(folder / ".editorconfig", lines200k); }, ascii,
       ".editorconfig: larger than 1 MB"},
      {"100,000 keys in less",
       [&](const fs::path& folder) { WriteFile(folder / ".editorconfig", lines100k); }, ascii,
       ".editorconfig: more than 1000 settings with the files below it"},
      {"a line that is no setting",
       [](const fs::path& folder) {
         WriteFile(folder / ".editorconfig", "root = true\n[*]\nindent_size = 2\nindent_style\n");
       },
       ascii, ".editorconfig:4: cannot be read as an .editorconfig file"},
      {"2,000 sections",
       [](const fs::path& folder) {
         std::string text = "root = true\n";
         for (int i = 0; i < 2000; ++i) text += "[" + std::to_string(i) + ".j]\n";
         WriteFile(folder / ".editorconfig", text);
       },
       ascii, ".editorconfig: more than 1000 sections with the files below it"},
      {"charset = utf-16le over ASCII",
       [](const fs::path& folder) {
         WriteFile(folder / ".editorconfig",
                   "root = true\n[*]\nindent_size = 2\ncharset = utf-16le\n");
       },
       ascii,
       "the file holds no NUL byte, so it is not UTF-16LE: it looks like ASCII or UTF-8 (the "
       "encoding is named by "},
      {"kovrel_encoding = UTF-16 over UTF-16LE without a mark",
       [](const fs::path& folder) {
         WriteFile(folder / ".editorconfig", "root = true\n[*.j]\nkovrel_encoding = UTF-16\n");
       },
       le,
       "the file looks like UTF-16LE (no byte-order mark), not UTF-16BE (the encoding is named "
       "by "},
  };
  int k = 0;
  for (const auto& c : cases) {
    const fs::path folder = root / std::to_string(k++);
    fs::create_directories(folder);
    const fs::path script = Put((folder.filename() / "x.j").string(), c.bytes);
    c.make(folder);
    for (const char* mode : {"-i", "--check"}) {
      const Result r = RunFormatAs(AsUser(), std::string(mode) + " " + Quote(folder), "");
      EXPECT_EQ(r.status, 2) << c.name << " " << mode;
      EXPECT_TRUE(Contains(r.err, c.message)) << c.name << ": " << r.err;
      EXPECT_EQ(ReadFile(script), c.bytes) << c.name;
    }
  }
  // The line that names the encoding is named.
  const Result r = Run(Quote(root / "9" / "x.j"));
  EXPECT_TRUE(Contains(r.err, (root / "9" / ".editorconfig").string() + ":4)")) << r.err;
  // A byte-order mark says what the file is, whatever the settings say.
  WriteFile(root / "9" / ".editorconfig", "root = true\n[*]\ncharset = utf-16be\n");
  WriteFile(root / "9" / "x.j", "\xFF\xFE" + le);
  const Result marked = Run("-i --no-signature " + Quote(root / "9" / "x.j"));
  EXPECT_EQ(marked.status, 0) << marked.err;
  std::string expected = "\xFF\xFE";
  for (char c :
       std::string("function f takes nothing returns nothing\n    call g(1, 2)\nendfunction\n"))
    expected += std::string{c, '\0'};
  EXPECT_EQ(ReadFile(root / "9" / "x.j"), expected);
}

// A settings file swapped between a file and a FIFO while runs look at it,
// again and again: no run waits on it, each file is formatted or named
// with why not. (Before, the look and the open were two steps, and one run
// in a few hung for ever in the open.)
TEST_F(ScriptTree, NoRunWaitsOnASettingsFileSwappedForAFifo) {
  const fs::path folder = root / "swapped";
  fs::create_directories(folder);
  for (int i = 0; i < 40; ++i) Put("swapped/" + std::to_string(i) + ".j", kScript);
  WriteFile(root / "settings", "[*]\nindent_size = 2\n");
  ASSERT_EQ(::mkfifo((root / "fifo").c_str(), 0644), 0);
  std::atomic<bool> done = false;
  std::thread swapper([&] {
    const fs::path next = folder / ".editorconfig.next";
    for (bool fifo = false; !done; fifo = !fifo) {
      std::error_code ec;
      fs::remove(next, ec);
      fs::create_symlink(root / (fifo ? "fifo" : "settings"), next, ec);
      fs::rename(next, folder / ".editorconfig", ec);
    }
  });
  const std::string command = "timeout 20 '" + kovrel::test::ProgramUnderTest() + "' --check " +
                              Quote(folder) + " > /dev/null 2> " + Quote(root / "err");
  for (int run = 0; run < 10; ++run) {
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw)) << raw;
    ASSERT_NE(WEXITSTATUS(raw), 124) << "a run waited on the settings file";
    const std::string err = ReadFile(root / "err");
    for (size_t at = 0; at < err.size();) {
      const size_t end = err.find('\n', at);
      const std::string line = err.substr(at, end - at);
      at = end + 1;
      const bool known = Contains(line, ".editorconfig: a FIFO, not a settings file") ||
                         Contains(line, ".editorconfig: changed while it was read") ||
                         Contains(line, "would change") || line == "could not be formatted:";
      EXPECT_TRUE(known) << line;
    }
  }
  done = true;
  swapper.join();
}

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KOVREL_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define KOVREL_ADDRESS_SANITIZER 1
#endif

// Zinc nested 20,000 deep would need hundreds of megabytes for its output:
// it is refused before it takes them (with little memory to take), and
// the other files are formatted.
TEST_F(ScriptTree, AFileThatDoesNotFitInMemoryFailsAlone) {
#ifdef KOVREL_ADDRESS_SANITIZER
  GTEST_SKIP() << "AddressSanitizer needs more address space than the limit leaves";
#endif
  std::string deep = "//! zinc\n";
  for (int i = 0; i < 20000; ++i) deep += "{\n";
  const fs::path big = Put("deep.zn", deep);
  const fs::path small = Put("small.j", kScript);
  const std::string command = "ulimit -v 400000; '" + std::string(KOVREL_FORMAT) + "' -i " +
                              Quote(big) + " " + Quote(small) + " 2> " + Quote(root / "err");
  const int raw = std::system(("bash -c \"" + command + "\"").c_str());
  EXPECT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 2) << raw;
  EXPECT_TRUE(Contains(ReadFile(root / "err"), "kovrel-format: " + big.string() +
                                                  ": formatting would make it more than 16 "
                                                  "times its size"))
      << ReadFile(root / "err");
  EXPECT_EQ(ReadFile(big), deep);
  EXPECT_TRUE(Contains(ReadFile(small), "    call g(1, 2)"));
}

// Seams of the command line's library.

TEST_F(ScriptTree, AFileThatChangesWhileItIsReadOrRewrittenIsLeftAlone) {
  const fs::path file = Put("f.j", kScript);
  kovrel::cli::InputBytes bytes;
  FileIdentity identity;
  kovrel::cli::Error error;
  EXPECT_FALSE(kovrel::cli::ReadRegularFile(file, bytes, identity, error,
                                            [&] { fs::resize_file(file, 10); }));
  EXPECT_EQ(error.message, "changed while it was read; left as it is");

  for (const bool linked : {false, true}) {
    WriteFile(file, kScript);
    if (linked) fs::create_hard_link(file, root / "link.j");
    ASSERT_TRUE(kovrel::cli::ReadRegularFile(file, bytes, identity, error));
    FileReplacer replacer;
    replacer.beforeReplace = [&] { WriteFile(file, kScript + "// an edit\n"); };
    EXPECT_FALSE(replacer.Replace(file, identity, bytes.View(), {"new\n"}, error)) << linked;
    EXPECT_EQ(error.message, "changed since it was read; left as it is");
    EXPECT_EQ(ReadFile(file), kScript + "// an edit\n");
    EXPECT_EQ(std::distance(fs::directory_iterator(root), fs::directory_iterator()),
              linked ? 2 : 1);
  }
}

int leftOver = -1;

void CountLeftOver(int) {
  leftOver = 0;
  for (const auto& entry : fs::directory_iterator(fs::temp_directory_path() / "kovrel-signal")) {
    if (Contains(entry.path().filename().string(), ".kovrel-")) ++leftOver;
  }
}

// A signal that comes while the new content waits in a temporary file is
// handled once that file is gone.
TEST(FileReplacerTest, ASignalLeavesNoTemporaryFileBehind) {
  const fs::path folder = fs::temp_directory_path() / "kovrel-signal";
  fs::create_directories(folder);
  const fs::path file = folder / "f.j";
  WriteFile(file, kScript);
  kovrel::cli::InputBytes bytes;
  FileIdentity identity;
  kovrel::cli::Error error;
  ASSERT_TRUE(kovrel::cli::ReadRegularFile(file, bytes, identity, error));
  struct sigaction action {
  }, before{};
  action.sa_handler = CountLeftOver;
  ::sigaction(SIGTERM, &action, &before);
  FileReplacer replacer;
  replacer.beforeReplace = [] { ::raise(SIGTERM); };
  EXPECT_TRUE(replacer.Replace(file, identity, bytes.View(), {"new\n"}, error)) << error.message;
  ::sigaction(SIGTERM, &before, nullptr);
  EXPECT_EQ(leftOver, 0);
  EXPECT_EQ(ReadFile(file), "new\n");
  fs::remove_all(folder);
}

// Interrupted while it rewrites a folder, kovrel-format finishes the files
// under way and ends by the signal, leaving no temporary file.
TEST_F(ScriptTree, ASignalDuringARunLeavesNoTemporaryFile) {
  std::string script;
  while (script.size() < (64u << 10)) script += kScript;
  std::vector<fs::path> files;
  for (int i = 0; i < 200; ++i) files.push_back(Put(std::to_string(i) + ".j", script));
  const pid_t pid = ::fork();
  if (pid == 0) {
    // (The classic style's signature block marks a file formatted whole.)
    ::execl(KOVREL_FORMAT, KOVREL_FORMAT, "-q", "-i", "--style=classic", root.c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  // Wait, with a deadline, until the first file is rewritten.
  for (int tries = 0; tries < 10000 && ReadFile(files.front()) == script; ++tries) ::usleep(1000);
  ::kill(pid, SIGTERM);
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) || (WIFSIGNALED(status) && WTERMSIG(status) == SIGTERM)) << status;
  for (const auto& entry : fs::directory_iterator(root))
    EXPECT_FALSE(Contains(entry.path().filename().string(), ".kovrel-")) << entry.path();
  // Every file is either as it was or formatted whole.
  for (const fs::path& file : files) {
    const std::string text = ReadFile(file);
    EXPECT_TRUE(text == script || Contains(text, "//Code indented")) << file;
  }
}

TEST_F(ScriptTree, AFileReachedThroughTwoNamesIsFormattedOnce) {
  const fs::path file = Put("maps/a.j", kScript);
  fs::create_hard_link(file, root / "maps" / "b.j");
  Result r = Run("--check " + Quote(root / "maps"));
  EXPECT_EQ(r.status, 1);
  EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1) << r.out;
  EXPECT_EQ(r.err, "1 of 1 file would change\n");
  r = Run("-i " + Quote(root / "maps") + " " + Quote(file));
  EXPECT_EQ(r.status, 0) << r.err;
  EXPECT_EQ(WithoutRewriteNotes(r.err), "reformatted 1 file, 0 left unchanged\n");
  EXPECT_TRUE(Contains(ReadFile(root / "maps" / "b.j"), "    call g(1, 2)"));
  EXPECT_EQ(fs::hard_link_count(file), 2U);
}

// A file with other hard links is rewritten through itself, its old content
// in a copy beside it: killed halfway, the next run names the copy and how
// to restore it.
TEST_F(ScriptTree, AWriteThroughCutShortLeavesTheOldTextNamed) {
  const fs::path file = Put("maps/a.j", kScript);
  fs::create_hard_link(file, root / "maps" / "b.j");
  const pid_t pid = ::fork();
  if (pid == 0) {
    kovrel::cli::InputBytes bytes;
    FileIdentity identity;
    kovrel::cli::Error error;
    if (!kovrel::cli::ReadRegularFile(file, bytes, identity, error)) ::_exit(1);
    FileReplacer replacer;
    // Half the new text written, then the power goes.
    replacer.beforeReplace = [&] {
      const int fd = ::open(file.c_str(), O_WRONLY | O_TRUNC);
      if (fd < 0 || ::write(fd, "function f", 10) != 10) ::_exit(1);
      ::raise(SIGKILL);
    };
    replacer.Replace(file, identity, bytes.View(), {"new\n"}, error);
    ::_exit(1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << status;

  const Result r = Run("--check " + Quote(root / "maps"));
  EXPECT_EQ(r.status, 2);
  const size_t restore = r.err.find("restore it with: ");
  ASSERT_NE(restore, std::string::npos) << r.err;
  const std::string command = r.err.substr(restore + 17, r.err.find(" (or") - restore - 17);
  EXPECT_TRUE(Contains(command, "cp -- ")) << command;
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(ReadFile(root / "maps" / "b.j"), kScript);
  EXPECT_EQ(fs::hard_link_count(file), 2U);
  EXPECT_EQ(Run("--check " + Quote(root / "maps")).status, 1);
}

// In a shared folder anyone may put a file named as our copies are: only a
// regular file owned by the script's owner or the user is taken for one; a
// link (to a file only the user can read), a folder or another user's file
// is named as suspicious, never offered as a restore, and the script is
// formatted.
TEST_F(ScriptTree, PlantedCopiesAreNeverOfferedAsARestore) {
  const std::string unformatted = "function f takes nothing returns nothing\ncall g()\nendfunction\n";
  const fs::path secret = Put("private/secret.j", "secret\n");
  std::vector<std::pair<std::string, std::function<void(const fs::path&)>>> plants = {
      {"a link", [&](const fs::path& at) { fs::create_symlink(secret, at); }},
      {"a folder", [](const fs::path& at) { fs::create_directory(at); }},
  };
  if (::geteuid() == 0) {
    plants.emplace_back("another user's file", [](const fs::path& at) {
      std::ofstream(at) << "planted\n";
      ASSERT_EQ(::chown(at.c_str(), 65534, 65534), 0);
    });
  }
  int k = 0;
  for (const auto& [what, plant] : plants) {
    const std::string folder = "shared" + std::to_string(k++);
    const fs::path file = Put(folder + "/a.j", unformatted);
    const fs::path planted = root / folder / ".a.j.kovrel-old-Ab12Cd";
    plant(planted);
    const Result r = Run("-i " + Quote(file));
    EXPECT_EQ(r.status, 0) << what << r.err;
    EXPECT_TRUE(Contains(r.err, planted.string() + " is named as the copies")) << what << r.err;
    EXPECT_FALSE(Contains(r.err, "restore it with")) << what << r.err;
    EXPECT_EQ(ReadFile(file), RunFormat("", unformatted).out) << what;
    EXPECT_EQ(ReadFile(secret), "secret\n");
  }
  // One of ours is still named, with its restore.
  const fs::path file = Put("own/a.j", unformatted);
  std::ofstream(root / "own" / ".a.j.kovrel-old-Ab12Cd") << unformatted;
  const Result r = Run("-i " + Quote(file));
  EXPECT_EQ(r.status, 2);
  EXPECT_TRUE(Contains(r.err, "restore it with")) << r.err;
}

// Out of room halfway through a folder (a file size limit stands for a
// nearly full disk): every file is old or new, and each that could not be
// written is named.
TEST_F(ScriptTree, NoRoomLeavesEveryFileOldOrNewAndNamed) {
  std::vector<std::pair<fs::path, std::string>> files;
  for (int i = 0; i < 12; ++i) {
    std::string script;
    while (script.size() < (size_t{4096} << (i % 6))) script += kScript;
    files.emplace_back(Put("maps/" + std::to_string(i) + ".j", script), script);
  }
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    const struct rlimit limit { 48 << 10, 48 << 10 };
    ::setrlimit(RLIMIT_FSIZE, &limit);
    const int err = ::open((root / "err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ::dup2(err, STDERR_FILENO);
    ::execl(KOVREL_FORMAT, KOVREL_FORMAT, "-i", "--style=classic", (root / "maps").c_str(),
            static_cast<char*>(nullptr));
    ::_exit(127);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 2) << status;
  const std::string err = ReadFile(root / "err");
  size_t failed = 0;
  for (const auto& [file, script] : files) {
    const std::string text = ReadFile(file);
    const bool formatted = Contains(text, "    call g(1, 2)") && Contains(text, "//Code indented");
    EXPECT_TRUE(text == script || formatted) << file;
    if (text == script) {
      ++failed;
      EXPECT_TRUE(Contains(err, file.string() + ": cannot write: File too large")) << err;
    }
  }
  EXPECT_GT(failed, 0U);
  EXPECT_LT(failed, files.size());
  for (const auto& entry : fs::directory_iterator(root / "maps"))
    EXPECT_FALSE(Contains(entry.path().filename().string(), ".kovrel-")) << entry.path();
}

// Waiting on input, kovrel-format holds no temporary file: a signal ends it
// at once.
TEST(CliTest, ASignalEndsItAtOnceWhileItWaitsForInput) {
  for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
    int pipe[2];
    ASSERT_EQ(::pipe(pipe), 0);
    const pid_t pid = ::fork();
    if (pid == 0) {
      ::dup2(pipe[0], STDIN_FILENO);
      ::close(pipe[0]);
      ::close(pipe[1]);
      for (const int s : {SIGTERM, SIGINT, SIGHUP}) ::signal(s, SIG_DFL);
      ::execl(KOVREL_FORMAT, KOVREL_FORMAT, "--no-config", static_cast<char*>(nullptr));
      ::_exit(127);
    }
    ::close(pipe[0]);
    // Wait, with a deadline, until it waits in the read.
    const std::string wchan = "/proc/" + std::to_string(pid) + "/wchan";
    for (int tries = 0; tries < 20000 && !Contains(ReadFile(wchan), "pipe_read"); ++tries)
      ::usleep(1000);
    ::kill(pid, signal);
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    EXPECT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == signal) << signal << ": " << status;
    ::close(pipe[1]);
  }
}

TEST(FormatJobTest, RunningOutOfMemoryIsAnErrorForThatFile) {
  // Large enough to be cut into parts, formatted on several threads.
  std::string script;
  while (script.size() < (3u << 20))
    script += "library L\nfunction f takes nothing returns nothing\nendfunction\nendlibrary\n";
  for (const unsigned parts : {1U, 4U}) {
    kovrel::cli::JobSettings settings;
    settings.parts = parts;
    kovrel::cli::FormatJob job(settings, nullptr);
    job.afterFormat = [](std::string&) { throw std::bad_alloc(); };
    const kovrel::cli::Outcome outcome = job.Format(script);
    EXPECT_EQ(outcome.kind, kovrel::cli::Outcome::Failed);
    EXPECT_EQ(outcome.error.message, "not enough memory to format it");
  }
}

}  // namespace
