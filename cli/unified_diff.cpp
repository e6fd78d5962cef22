#include "unified_diff.h"

#include <algorithm>
#include <cstdint>
#include <unordered_map>

namespace kovrel::cli {

namespace {

using Lines = std::vector<std::string_view>;

// Pairs of equal lines (index in before, index in after), ascending.
using Matches = std::vector<std::pair<size_t, size_t>>;

// Myers' O(ND) comparison in linear space: each range is split at a point
// on a shortest edit path, found by searching from both ends at once, and
// the halves are compared in turn. Past a cost limit the search stops and
// splits where it got furthest, as GNU diff does: the diff is then correct
// but may be longer than the shortest, and the time stays near linear.
class Comparison {
 public:
  Comparison(const std::vector<int>& a, const std::vector<int>& b)
      : a_(a), b_(b), forward_(a.size() + b.size() + 3), backward_(a.size() + b.size() + 3) {
    // The cost at which a search gives up: grows with the square root of
    // the size, as in GNU diff, but never below 256.
    size_t limit = 1;
    for (size_t size = a.size() + b.size(); size != 0; size >>= 2) limit <<= 1;
    tooExpensive_ = std::max<std::ptrdiff_t>(256, static_cast<std::ptrdiff_t>(limit));
  }

  Matches Run() {
    Matches matches;
    struct Range {
      std::ptrdiff_t x0, x1, y0, y1;
    };
    std::vector<Range> ranges{{0, Size(a_), 0, Size(b_)}};
    while (!ranges.empty()) {
      auto [x0, x1, y0, y1] = ranges.back();
      ranges.pop_back();
      while (x0 < x1 && y0 < y1 && a_[At(x0)] == b_[At(y0)])
        matches.emplace_back(At(x0++), At(y0++));
      while (x0 < x1 && y0 < y1 && a_[At(x1 - 1)] == b_[At(y1 - 1)])
        matches.emplace_back(At(--x1), At(--y1));
      if (x0 == x1 || y0 == y1) continue;
      const auto [x, y] = Split(x0, x1, y0, y1);
      // Cannot happen (no common head or tail); should it, the range counts
      // as changed as a whole rather than being split again and again.
      if ((x == x0 && y == y0) || (x == x1 && y == y1)) continue;
      ranges.push_back({x0, x, y0, y});
      ranges.push_back({x, x1, y, y1});
    }
    std::sort(matches.begin(), matches.end());
    return matches;
  }

 private:
  static std::ptrdiff_t Size(const std::vector<int>& v) {
    return static_cast<std::ptrdiff_t>(v.size());
  }
  static size_t At(std::ptrdiff_t i) { return static_cast<size_t>(i); }
  bool Equal(std::ptrdiff_t x, std::ptrdiff_t y) const { return a_[At(x)] == b_[At(y)]; }

  // The furthest x reached on each diagonal k = x - y, offset so that the
  // lowest diagonal, -(size of b), is at index 1.
  std::ptrdiff_t& Forward(std::ptrdiff_t k) { return forward_[At(k + Size(b_) + 1)]; }
  std::ptrdiff_t& Backward(std::ptrdiff_t k) { return backward_[At(k + Size(b_) + 1)]; }

  // A point (x, y) inside the range where a shortest edit path, or past the
  // cost limit a good one, passes; the range has no common head or tail, so
  // both halves are smaller.
  std::pair<std::ptrdiff_t, std::ptrdiff_t> Split(std::ptrdiff_t x0, std::ptrdiff_t x1,
                                                  std::ptrdiff_t y0, std::ptrdiff_t y1) {
    const std::ptrdiff_t lowest = x0 - y1;
    const std::ptrdiff_t highest = x1 - y0;
    const std::ptrdiff_t forwardMid = x0 - y0;
    const std::ptrdiff_t backwardMid = x1 - y1;
    const bool odd = ((forwardMid - backwardMid) & 1) != 0;
    std::ptrdiff_t fLow = forwardMid, fHigh = forwardMid;
    std::ptrdiff_t bLow = backwardMid, bHigh = backwardMid;
    Forward(forwardMid) = x0;
    Backward(backwardMid) = x1;
    constexpr std::ptrdiff_t kNone = PTRDIFF_MAX;
    for (std::ptrdiff_t cost = 1;; ++cost) {
      // One more edit step forward on every diagonal in reach.
      if (fLow > lowest) {
        Forward(--fLow - 1) = -1;
      } else {
        ++fLow;
      }
      if (fHigh < highest) {
        Forward(++fHigh + 1) = -1;
      } else {
        --fHigh;
      }
      for (std::ptrdiff_t k = fHigh; k >= fLow; k -= 2) {
        const std::ptrdiff_t below = Forward(k - 1);
        const std::ptrdiff_t above = Forward(k + 1);
        std::ptrdiff_t x = below < above ? above : below + 1;
        std::ptrdiff_t y = x - k;
        while (x < x1 && y < y1 && Equal(x, y)) ++x, ++y;
        Forward(k) = x;
        if (odd && bLow <= k && k <= bHigh && Backward(k) <= x) return {x, y};
      }
      // And one backward.
      if (bLow > lowest) {
        Backward(--bLow - 1) = kNone;
      } else {
        ++bLow;
      }
      if (bHigh < highest) {
        Backward(++bHigh + 1) = kNone;
      } else {
        --bHigh;
      }
      for (std::ptrdiff_t k = bHigh; k >= bLow; k -= 2) {
        const std::ptrdiff_t below = Backward(k - 1);
        const std::ptrdiff_t above = Backward(k + 1);
        std::ptrdiff_t x = below < above ? below : above - 1;
        std::ptrdiff_t y = x - k;
        while (x > x0 && y > y0 && Equal(x - 1, y - 1)) --x, --y;
        Backward(k) = x;
        if (!odd && fLow <= k && k <= fHigh && x <= Forward(k)) return {x, y};
      }
      if (cost < tooExpensive_) continue;
      // Too costly: split where one of the searches got furthest.
      std::ptrdiff_t bestForward = -1, forwardX = x0;
      for (std::ptrdiff_t k = fHigh; k >= fLow; k -= 2) {
        std::ptrdiff_t x = std::min(Forward(k), x1);
        std::ptrdiff_t y = x - k;
        if (y > y1) x = y1 + k, y = y1;
        if (x + y > bestForward) bestForward = x + y, forwardX = x;
      }
      std::ptrdiff_t bestBackward = kNone, backwardX = x1;
      for (std::ptrdiff_t k = bHigh; k >= bLow; k -= 2) {
        std::ptrdiff_t x = std::max(Backward(k), x0);
        std::ptrdiff_t y = x - k;
        if (y < y0) x = y0 + k, y = y0;
        if (x + y < bestBackward) bestBackward = x + y, backwardX = x;
      }
      if ((x1 + y1) - bestBackward < bestForward - (x0 + y0))
        return {forwardX, bestForward - forwardX};
      return {backwardX, bestBackward - backwardX};
    }
  }

  const std::vector<int>& a_;
  const std::vector<int>& b_;
  std::vector<std::ptrdiff_t> forward_;
  std::vector<std::ptrdiff_t> backward_;
  std::ptrdiff_t tooExpensive_;
};

// Equal lines get equal numbers, so that lines are compared once.
Matches Match(const Lines& before, const Lines& after) {
  std::unordered_map<std::string_view, int> ids;
  auto number = [&](const Lines& lines) {
    std::vector<int> out;
    out.reserve(lines.size());
    for (std::string_view line : lines)
      out.push_back(ids.emplace(line, static_cast<int>(ids.size())).first->second);
    return out;
  };
  const std::vector<int> a = number(before);
  const std::vector<int> b = number(after);
  // A line the other text does not hold can never be matched. Leaving such
  // lines out before comparing (as GNU diff does) keeps the same common
  // lines and makes a text whose lines mostly changed, as a reformatted one
  // is, about as quick to compare as one whose lines mostly did not.
  std::vector<std::uint8_t> sides(ids.size(), 0);
  for (const int id : a) sides[static_cast<size_t>(id)] |= 1;
  for (const int id : b) sides[static_cast<size_t>(id)] |= 2;
  auto shared = [&](const std::vector<int>& lines, std::vector<size_t>& at) {
    std::vector<int> kept;
    for (size_t i = 0; i < lines.size(); ++i) {
      if (sides[static_cast<size_t>(lines[i])] != 3) continue;
      kept.push_back(lines[i]);
      at.push_back(i);
    }
    return kept;
  };
  std::vector<size_t> aAt;
  std::vector<size_t> bAt;
  const std::vector<int> aShared = shared(a, aAt);
  const std::vector<int> bShared = shared(b, bAt);
  Matches matches = Comparison(aShared, bShared).Run();
  for (auto& [x, y] : matches) {
    x = aAt[x];
    y = bAt[y];
  }
  return matches;
}

std::string Range(size_t start, size_t count) {
  // diff -u numbers an empty range by the line before it.
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

}  // namespace

std::vector<LineChange> LineChanges(const Lines& before, const Lines& after) {
  Matches matches = Match(before, after);
  matches.emplace_back(before.size(), after.size());  // sentinel
  std::vector<LineChange> changes;
  size_t a = 0;
  size_t b = 0;
  for (const auto& [x, y] : matches) {
    if (x > a || y > b) changes.push_back({a, x - a, b, y - b});
    a = x + 1;
    b = y + 1;
  }
  return changes;
}

std::vector<std::string_view> PatchLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  for (size_t pos = 0; pos < bytes.size();) {
    const size_t end = std::min(bytes.find('\n', pos), bytes.size() - 1) + 1;
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string UnifiedDiff(const Lines& before, const Lines& after, const std::string& beforeName,
                        const std::string& afterName) {
  Matches matches = Match(before, after);
  matches.emplace_back(before.size(), after.size());  // sentinel

  // Walk the edit script, collecting hunks with three lines of context.
  constexpr size_t kContext = 3;
  struct Edit {
    char kind;  // ' ', '-', '+'
    size_t a, b;
  };
  std::vector<Edit> edits;
  size_t i = 0, j = 0;
  for (const auto& [mi, mj] : matches) {
    while (i < mi) edits.push_back({'-', i++, j});
    while (j < mj) edits.push_back({'+', i, j++});
    if (mi < before.size()) edits.push_back({' ', i++, j++});
  }

  std::string out;
  auto emit = [&](char kind, std::string_view line) {
    out += kind;
    out += line;
    // Lines keep their own line ends; diff -u marks a missing one (a lone
    // CR at the end of a text is no line end to patch).
    if (!line.ends_with('\n')) out += "\n\\ No newline at end of file\n";
  };
  size_t k = 0;
  while (k < edits.size()) {
    while (k < edits.size() && edits[k].kind == ' ') ++k;
    if (k == edits.size()) break;
    if (out.empty()) out = "--- " + beforeName + "\n+++ " + afterName + "\n";
    const size_t start = k >= kContext ? k - kContext : 0;
    // One hunk runs on while the equal lines between changes are at most
    // twice the context.
    size_t lastChange = k;
    for (size_t e = k + 1; e < edits.size() && e - lastChange <= 2 * kContext + 1; ++e) {
      if (edits[e].kind != ' ') lastChange = e;
    }
    const size_t end = std::min(lastChange + 1 + kContext, edits.size());
    size_t aCount = 0, bCount = 0;
    for (size_t e = start; e < end; ++e) {
      if (edits[e].kind != '+') ++aCount;
      if (edits[e].kind != '-') ++bCount;
    }
    out += "@@ -" + Range(edits[start].a, aCount) + " +" + Range(edits[start].b, bCount) + " @@\n";
    for (size_t e = start; e < end; ++e) {
      emit(edits[e].kind, edits[e].kind == '+' ? after[edits[e].b] : before[edits[e].a]);
    }
    k = end;
  }
  return out;
}

}  // namespace kovrel::cli
