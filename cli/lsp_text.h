#pragma once

#include <cstddef>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace kovrel::cli {

// How a client counts the characters of a line: UTF-16 code units (the
// protocol's default) or UTF-8 bytes.
enum class PositionEncoding { Utf16, Utf8 };

struct Position {
  size_t line = 0;
  size_t character = 0;
  bool operator==(const Position&) const = default;
};

// newText is a view of the text the edit was made from, which must outlive
// it: a map script's reformat is thousands of edits and megabytes of text.
struct TextEdit {
  Position start, end;
  std::string_view newText;
  bool operator==(const TextEdit&) const = default;
};

// A line's text without its line end.
std::string_view WithoutLineEnd(std::string_view line);

// The characters of UTF-8 text as the client counts them.
size_t Units(std::string_view utf8, PositionEncoding encoding);

// The byte offset of a position in UTF-8 text whose lines end in CR LF, LF
// or CR, as the protocol's lines do. A character past the end of its line
// means the line's end, a line past the last the end of the text.
size_t OffsetOf(std::string_view text, Position position, PositionEncoding encoding);

// A document's text as the client's lines, each with its line end, so that
// a change costs what the edit and the lines it touches cost, not what the
// whole document does.
class DocumentText {
 public:
  void Assign(std::string_view text);
  // Replaces the text between two positions (read as OffsetOf reads them);
  // false, and nothing changed, where the range ends before it starts.
  bool Replace(Position from, Position to, std::string_view text, PositionEncoding encoding);
  // The whole text, joined when it is asked for after a change.
  const std::string& Text() const;
  // The client's lines, each with its line end.
  size_t LineCount() const { return lines_.size(); }
  std::string_view Line(size_t line) const { return lines_[line]; }
  std::vector<std::string_view> Lines() const { return {lines_.begin(), lines_.end()}; }
  // Where a line begins in Text(); the size for a line past the last.
  size_t LineStart(size_t line) const;
  // A byte before which nothing changed since this was last asked (0 after
  // Assign), or npos where nothing did.
  size_t TakeChangedFrom();

 private:
  // A line before which nothing changed since TakeChangedFrom (its offset
  // in the text is summed only when asked for).
  size_t changedFrom_ = 0;
  bool changed_ = true;
  std::vector<std::string> lines_;
  mutable std::string joined_;
  mutable bool stale_ = false;
};

// Text written once into room of its own and handed on as it is: a
// formatting answer for a map script runs to megabytes, and each copy of it
// touches as many fresh pages again.
class WrittenText {
 public:
  explicit WrittenText(std::string_view text);
  WrittenText(std::unique_ptr<char[]> bytes, size_t size) : bytes_(std::move(bytes)), size_(size) {}
  std::string_view view() const { return {bytes_.get(), size_}; }

 private:
  std::unique_ptr<char[]> bytes_;
  size_t size_;
};

// The edits that turn before into after, one for each run of lines that
// differ, so that the client keeps its marks and cursor on the others;
// their texts are views of after.
std::vector<TextEdit> LineEdits(std::string_view before, std::string_view after);
// The same from before's lines as EditorLines gives them (a document's own).
std::vector<TextEdit> LineEdits(const std::vector<std::string_view>& before,
                                std::string_view after);

// Edits as the JSON array of LSP TextEdits, written directly: a map
// script's reformat is tens of thousands of them, which the general JSON
// writer takes several times the formatting's time to build and write.
// Their texts must be UTF-8.
WrittenText EditsJson(const std::vector<TextEdit>& edits);

// The path of a file: URI; nothing for another scheme or a remote host.
std::optional<std::filesystem::path> PathOfUri(std::string_view uri);

}  // namespace kovrel::cli
