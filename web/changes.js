// What formatting changed, line by line, for the page's "changes" view.
//
// Formatting moves blanks and leaves everything else, but for blank lines
// and signature lines it drops or adds: so lines are paired by their text
// without blanks, where the differences are few and a plain shortest-edit
// search is fast even on a map script of 100,000 lines, and a pair whose
// blanks differ shows as a line taken out and one put in.
//
// A classic script (it sets globalThis.KovrelChanges), as the page's others.
(function (global) {
  "use strict";

  const BLANKS = /[ \t]+/g;

  function splitLines(text) {
    const lines = text.split(/\r\n|\r|\n/);
    if (lines.length > 0 && lines[lines.length - 1] === "") lines.pop();
    return lines;
  }

  // The shortest edit between a and b (arrays of keys) as pairs [i, j] of
  // equal keys, in order; null where more than limit edits would be needed.
  function pairs(a, b, limit) {
    const n = a.length;
    const m = b.length;
    const max = Math.min(n + m, limit);
    const offset = max + 1;
    const v = new Int32Array(2 * max + 3);
    const trace = [];
    for (let d = 0; d <= max; ++d) {
      trace.push(v.slice(offset - d - 1, offset + d + 2));
      for (let k = -d; k <= d; k += 2) {
        let x =
          k === -d || (k !== d && v[offset + k - 1] < v[offset + k + 1])
            ? v[offset + k + 1]
            : v[offset + k - 1] + 1;
        let y = x - k;
        while (x < n && y < m && a[x] === b[y]) {
          ++x;
          ++y;
        }
        v[offset + k] = x;
        if (x >= n && y >= m) return backtrack(trace, a, b, d);
      }
    }
    return null;
  }

  function backtrack(trace, a, b, depth) {
    const result = [];
    let x = a.length;
    let y = b.length;
    for (let d = depth; d > 0; --d) {
      // trace[d] holds v[-d - 1 .. d + 1] as it was before step d.
      const v = trace[d];
      const at = (k) => v[k + d + 1];
      const k = x - y;
      const prevK = k === -d || (k !== d && at(k - 1) < at(k + 1)) ? k + 1 : k - 1;
      const prevX = at(prevK);
      const prevY = prevX - prevK;
      while (x > prevX && y > prevY) result.push([--x, --y]);
      x = prevX;
      y = prevY;
    }
    while (x > 0 && y > 0) result.push([--x, --y]);
    return result.reverse();
  }

  // Pairs in one walk, for texts too far apart for the search: a blank line
  // on one side only is taken to be dropped or added, other lines pair.
  function inOrder(a, b) {
    const result = [];
    let i = 0;
    let j = 0;
    while (i < a.length && j < b.length) {
      if (a[i] !== b[j] && a[i] === "") ++i;
      else if (a[i] !== b[j] && b[j] === "") ++j;
      else result.push([i++, j++]);
    }
    return result;
  }

  // The changed lines of before and after with context lines around them, as
  // hunks: { oldStart, newStart, lines: [{ mark: " " | "-" | "+", text }] },
  // line numbers from 1. limit bounds the search (its memory grows with the
  // square of the edits); past it, lines are paired in one walk.
  function changes(before, after, { context = 3, limit = 2000 } = {}) {
    const a = splitLines(before);
    const b = splitLines(after);
    const keys = (lines) => lines.map((line) => line.replace(BLANKS, ""));
    const ka = keys(a);
    const kb = keys(b);
    const matched = pairs(ka, kb, limit) ?? inOrder(ka, kb);
    // Every line as an entry: kept, taken out or put in, in output order.
    const entries = [];
    let i = 0;
    let j = 0;
    const flush = (untilI, untilJ) => {
      while (i < untilI) entries.push({ mark: "-", text: a[i], old: i++, new: j });
      while (j < untilJ) entries.push({ mark: "+", text: b[j], old: i, new: j++ });
    };
    for (const [pi, pj] of matched) {
      flush(pi, pj);
      if (a[pi] === b[pj]) {
        entries.push({ mark: " ", text: a[pi], old: i++, new: j++ });
      } else {
        entries.push({ mark: "-", text: a[pi], old: i++, new: j });
        entries.push({ mark: "+", text: b[pj], old: i, new: j++ });
      }
    }
    flush(a.length, b.length);

    const hunks = [];
    let hunk = null;
    let lastChange = -Infinity;
    entries.forEach((entry, index) => {
      if (entry.mark === " ") return;
      const from = Math.max(index - context, lastChange + context + 1, 0);
      if (!hunk || index - lastChange > 2 * context + 1) {
        if (hunk) hunk.lines.push(...trail(lastChange));
        hunk = { oldStart: entries[from].old + 1, newStart: entries[from].new + 1, lines: [] };
        hunks.push(hunk);
        for (let k = from; k < index; ++k) hunk.lines.push(entries[k]);
      } else {
        for (let k = lastChange + 1; k < index; ++k) hunk.lines.push(entries[k]);
      }
      hunk.lines.push(entry);
      lastChange = index;
    });
    function trail(last) {
      return entries.slice(last + 1, Math.min(last + 1 + context, entries.length));
    }
    if (hunk) hunk.lines.push(...trail(lastChange));
    return hunks.map(({ oldStart, newStart, lines }) => ({
      oldStart,
      newStart,
      lines: lines.map(({ mark, text }) => ({ mark, text })),
    }));
  }

  global.KovrelChanges = { changes, splitLines };
})(globalThis);
