#pragma once

#include <memory>

#include "line_normaliser.h"
#include "recent_lines.h"

namespace kovrel {

// A code line next to the one being spaced, for alignment: its trimmed
// text (empty where there is none) and whether it would keep its own runs
// of blanks as the line being spaced may (it holds one and stands where
// its neighbours' levels are its own).
struct NeighbourLine {
  TextView written;
  bool aligns = false;
};

// Spaces a code line that holds a run of blanks against the code lines
// above and below it: what the house style's alignment needs, shared by
// the keyword and the brace indenter.
class AlignedLines {
 public:
  AlignedLines(const FormatOptions& options, const Style& style) {
    Style unaligned = style;
    unaligned.alignment = Style::Alignment::None;
    probe_ = std::make_unique<LineNormaliser>(options, unaligned);
  }

  // t: the trimmed line, which aligns itself; the view returned stays
  // valid until the normaliser's next call.
  TextView Normalise(LineNormaliser& normaliser, TextView t, NeighbourLine above,
                     NeighbourLine below) {
    Neighbours neighbours;
    neighbours.self = Spaced({t, true});
    if (!above.written.empty()) neighbours.above = Spaced(above);
    if (!below.written.empty()) neighbours.below = Spaced(below);
    return normaliser.ProcessLineGeneral(t, &neighbours);
  }

  // The line trimmed, when it is one of code that alignment may look at.
  static TextView CodeNeighbour(TextView line) {
    const TextView t = TrimView(line);
    if (t.empty() || t[0] == u'*' || t[0] == u'<') return {};
    if (t.size() >= 2 && t[0] == u'/' && (t[1] == u'/' || t[1] == u'*')) return {};
    return t;
  }
  // Whether a line may keep a token where it stands: it holds a run of
  // blanks, or a blank before a closing bracket (the widest row of a table
  // of calls whose ")" line up).
  static bool MayAlign(TextView t) {
    auto ends = [](char16_t c) { return c == u' ' || c == u')' || c == u']'; };
    // Every pair of units is looked at, two at a time.
    for (size_t i = 1; i < t.size(); i += 2) {
      if ((t[i - 1] == u' ' && ends(t[i])) || (t[i] == u' ' && i + 1 < t.size() && ends(t[i + 1])))
        return true;
    }
    return false;
  }
  static bool HoldsRun(TextView t) {
    // (A search for the two units stops at every blank first.)
    for (size_t i = 1; i < t.size(); i += 2) {
      if (t[i] == u' ' && (t[i - 1] == u' ' || (i + 1 < t.size() && t[i + 1] == u' '))) return true;
    }
    return false;
  }

 private:
  // A line spaced without alignment, kept for the next lines' turns.
  SpacedLine Spaced(NeighbourLine line) {
    auto [spaced, found] = probes_.Find(line.written);
    if (!found) spaced->assign(probe_->ProcessLineGeneral(line.written));
    return SpacedLine{line.written, *spaced, line.aligns};
  }

  // The same spacing without alignment, for the lines alignment compares.
  std::unique_ptr<LineNormaliser> probe_;
  RecentLines<Text, 4> probes_;
};

}  // namespace kovrel
