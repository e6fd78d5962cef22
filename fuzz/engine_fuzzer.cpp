// Feeds any sequence of UTF-16 units through the engine, with any options,
// in both dialects, and aborts when an invariant breaks:
// - the output ends with two empty lines and the signature block;
// - the characters above U+0020 of the output before that block are those of
//   the input, in the same order (the formatter only moves, adds and removes
//   white space), unless the input already held signature text;
// - running line by line gives the same output as a whole run;
// - cut in two parts before a line that may begin one, the second continuing
//   from what the first leaves, the parts join to the same output.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "kovrel/formatter.h"

namespace {

using kovrel::Text;
using kovrel::TextView;

kovrel::FormatterState& State() {
  static kovrel::FormatterState state = [] {
    kovrel::FormatterState s;
    s.FillTables();
    return s;
  }();
  return state;
}

[[noreturn]] void Fail(const char* what) {
  std::fprintf(stderr, "invariant broken: %s\n", what);
  std::abort();
}

Text Visible(TextView text) {
  Text out;
  for (char16_t unit : text) {
    if (unit > u' ') out.push_back(unit);
  }
  return out;
}

bool ContainsIgnoringCase(TextView text, TextView pattern) {
  Text upper(pattern);
  for (char16_t& unit : upper) unit = kovrel::UpperUnit(unit);
  return kovrel::FindIgnoreCase(text, upper) != TextView::npos;
}

class JoiningSink : public kovrel::LineSink {
 public:
  void Line(TextView line) override {
    text.append(line);
    text.append(u"\r\n");
  }
  Text text;
};

class RangeSink : public kovrel::ProgressSink {
 public:
  void Report(int percent) override {
    if (percent < last || percent > 100) Fail("progress out of order");
    last = percent;
  }
  int last = 0;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const std::uint8_t settings = data[0];
  const kovrel::FormatOptions options{(settings & 1) != 0, (settings & 2) != 0,
                                      (settings & 4) != 0};
  Text input;
  if (settings & 8) input = u"//! zinc\r\n";
  for (std::size_t i = 1; i + 1 < size; i += 2)
    input.push_back(static_cast<char16_t>(data[i] | (data[i + 1] << 8)));

  kovrel::FormatterState& state = State();
  RangeSink progress;
  const Text output = state.Run(input, options, u"'", &progress);

  const Text signature = kovrel::SignatureLine(u"'");
  const Text download = kovrel::DownloadLine();
  const Text block = u"\r\n\r\n" + signature + u"\r\n" + download + u"\r\n";
  if (output.size() < block.size() ||
      TextView(output).substr(output.size() - block.size()) != block) {
    Fail("the output does not end with the signature block");
  }

  // What the engine takes in ends at a NUL.
  const TextView taken = TextView(input).substr(0, input.find(u'\0'));
  if (!ContainsIgnoringCase(taken, signature) && !ContainsIgnoringCase(taken, download)) {
    const TextView body = TextView(output).substr(0, output.size() - block.size());
    if (Visible(body) != Visible(taken)) Fail("a character other than white space changed");
  }

  kovrel::LineList lines;
  lines.SplitLines(input);
  bool zinc = false;
  for (const Text& line : lines.Items()) zinc = zinc || kovrel::IsZincMarker(line);
  JoiningSink sink;
  kovrel::LineFormatter formatter(state, options, zinc, u"'", sink);
  for (const Text& line : lines.Items()) formatter.Add(line);
  formatter.End();
  if (sink.text != output) Fail("line by line differs from a whole run");

  // The first line past the middle that may begin a part.
  const auto& all = lines.Items();
  size_t cut = all.size() / 2 + 1;
  auto mayBegin = [](TextView line) {
    const TextView t = kovrel::TrimView(line);
    return !t.empty() && t != u"{" && t != u"}" && t.find(u"//") == TextView::npos;
  };
  while (cut < all.size() && !mayBegin(all[cut])) ++cut;
  if (cut < all.size()) {
    JoiningSink parts;
    kovrel::LineFormatter first(state, options, zinc, u"'", parts);
    for (size_t k = 0; k < cut; ++k) first.Add(all[k]);
    first.Flush();
    kovrel::FormatterState other = state;
    kovrel::LineFormatter second(other, options, zinc, u"'", parts, first.Carry());
    for (size_t k = cut; k < all.size(); ++k) second.Add(all[k]);
    second.End();
    if (parts.text != output) Fail("parts do not join to the whole run");
  }
  return 0;
}
