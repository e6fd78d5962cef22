#include "unified_diff.h"

#include <algorithm>
#include <unordered_map>

namespace kovrel::cli {

namespace {

using Lines = std::vector<std::string_view>;

// Pairs of equal lines (index in before, index in after), ascending.
using Matches = std::vector<std::pair<size_t, size_t>>;

// Longest common subsequence by dynamic programming, for small gaps only.
void MatchSmall(const Lines& a, size_t a0, size_t a1, const Lines& b, size_t b0, size_t b1,
                Matches& out) {
  const size_t n = a1 - a0;
  const size_t m = b1 - b0;
  std::vector<unsigned> table((n + 1) * (m + 1), 0);
  auto at = [&](size_t i, size_t j) -> unsigned& { return table[i * (m + 1) + j]; };
  for (size_t i = n; i-- > 0;) {
    for (size_t j = m; j-- > 0;) {
      at(i, j) =
          a[a0 + i] == b[b0 + j] ? at(i + 1, j + 1) + 1 : std::max(at(i + 1, j), at(i, j + 1));
    }
  }
  for (size_t i = 0, j = 0; i < n && j < m;) {
    if (a[a0 + i] == b[b0 + j]) {
      out.emplace_back(a0 + i, b0 + j);
      ++i, ++j;
    } else if (at(i + 1, j) >= at(i, j + 1)) {
      ++i;
    } else {
      ++j;
    }
  }
}

// Patience matching: lines that occur once on each side anchor the
// alignment; the gaps between anchors are matched in turn. Near-linear on
// formatted scripts, where most changed lines differ only in blanks.
void Match(const Lines& a, size_t a0, size_t a1, const Lines& b, size_t b0, size_t b1,
           Matches& out) {
  while (a0 < a1 && b0 < b1 && a[a0] == b[b0]) out.emplace_back(a0++, b0++);
  Matches tail;
  while (a0 < a1 && b0 < b1 && a[a1 - 1] == b[b1 - 1]) tail.emplace_back(--a1, --b1);
  if (a0 < a1 && b0 < b1) {
    std::unordered_map<std::string_view, std::pair<int, size_t>> inA, inB;
    for (size_t i = a0; i < a1; ++i) {
      auto& entry = inA[a[i]];
      ++entry.first, entry.second = i;
    }
    for (size_t j = b0; j < b1; ++j) {
      auto& entry = inB[b[j]];
      ++entry.first, entry.second = j;
    }
    Matches unique;
    for (size_t i = a0; i < a1; ++i) {
      const auto ea = inA.find(a[i]);
      const auto eb = inB.find(a[i]);
      if (ea->second.first == 1 && eb != inB.end() && eb->second.first == 1) {
        unique.emplace_back(i, eb->second.second);
      }
    }
    // Longest increasing run of after-indexes among the unique pairs.
    std::vector<size_t> tails, previous(unique.size(), SIZE_MAX), tailIndex;
    for (size_t k = 0; k < unique.size(); ++k) {
      const auto it = std::lower_bound(tails.begin(), tails.end(), unique[k].second);
      const auto pos = static_cast<size_t>(it - tails.begin());
      if (it == tails.end()) {
        tails.push_back(unique[k].second);
        tailIndex.push_back(k);
      } else {
        *it = unique[k].second;
        tailIndex[pos] = k;
      }
      if (pos > 0) previous[k] = tailIndex[pos - 1];
    }
    Matches anchors;
    for (size_t k = tailIndex.empty() ? SIZE_MAX : tailIndex.back(); k != SIZE_MAX;
         k = previous[k]) {
      anchors.push_back(unique[k]);
    }
    std::reverse(anchors.begin(), anchors.end());
    if (anchors.empty()) {
      if ((a1 - a0) * (b1 - b0) <= 4'000'000) MatchSmall(a, a0, a1, b, b0, b1, out);
    } else {
      size_t i = a0, j = b0;
      for (const auto& [ai, bj] : anchors) {
        Match(a, i, ai, b, j, bj, out);
        out.emplace_back(ai, bj);
        i = ai + 1, j = bj + 1;
      }
      Match(a, i, a1, b, j, b1, out);
    }
  }
  out.insert(out.end(), tail.rbegin(), tail.rend());
}

std::string Range(size_t start, size_t count) {
  // diff -u numbers an empty range by the line before it.
  if (count == 0) return std::to_string(start) + ",0";
  if (count == 1) return std::to_string(start + 1);
  return std::to_string(start + 1) + "," + std::to_string(count);
}

}  // namespace

std::vector<std::string_view> SplitByteLines(std::string_view bytes) {
  std::vector<std::string_view> lines;
  size_t pos = 0;
  while (pos < bytes.size()) {
    size_t end = pos;
    while (end < bytes.size() && bytes[end] != '\n' && bytes[end] != '\r') ++end;
    if (end < bytes.size())
      end += bytes[end] == '\r' && end + 1 < bytes.size() && bytes[end + 1] == '\n' ? 2 : 1;
    lines.push_back(bytes.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

std::string UnifiedDiff(const Lines& before, const Lines& after, const std::string& beforeName,
                        const std::string& afterName) {
  Matches matches;
  Match(before, 0, before.size(), after, 0, after.size(), matches);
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
    // Lines keep their own line ends; diff -u marks a missing one.
    if (!line.ends_with('\n') && !line.ends_with('\r')) out += "\n\\ No newline at end of file\n";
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
