// The page's changes view: lines paired by their text without blanks, a
// pair whose blanks differ shown as one line out and one in, context
// around each change, and texts far apart paired in one walk.
//   node tests/web/changes_test.mjs web/changes.js
import assert from "node:assert/strict";
import { resolve } from "node:path";
import { pathToFileURL } from "node:url";

await import(pathToFileURL(resolve(process.argv[2])).href);
const { changes } = globalThis.KovrelChanges;

// Hunks as unified diff text.
const shown = (hunks) =>
  hunks.map((h) => [`@@ -${h.oldStart} +${h.newStart}`, ...h.lines.map((l) => l.mark + l.text)].join("\n")).join("\n");
const lines = (count, prefix = "l") => Array.from({ length: count }, (_, k) => `${prefix}${k + 1}`);

const cases = [
  ["the same text", "a\nb\n", "a\nb\n", {}, ""],
  ["blanks only", "if a then\ncall f( )\nendif\n", "if a then\n    call f()\nendif\n", {},
   "@@ -1 +1\n if a then\n-call f( )\n+    call f()\n endif"],
  ["a blank line dropped", "a\n\n\n\nb\n", "a\n\n\nb\n", {}, "@@ -1 +1\n a\n \n \n-\n b"],
  ["lines added at the end", "a\n", "a\n\n//sig\n", {}, "@@ -1 +1\n a\n+\n+//sig"],
  ["CR LF against LF", "a\r\n b\r\n", "a\nb\n", {}, "@@ -1 +1\n a\n- b\n+b"],
  ["from nothing", "", "x\n", {}, "@@ -1 +1\n+x"],
  ["changes far apart make two hunks",
   [...lines(3), " x", ...lines(10, "m"), " y", ...lines(3, "z")].join("\n"),
   [...lines(3), "x", ...lines(10, "m"), "y", ...lines(3, "z")].join("\n"), { context: 2 },
   "@@ -2 +2\n l2\n l3\n- x\n+x\n m1\n m2\n@@ -13 +13\n m9\n m10\n- y\n+y\n z1\n z2"],
  ["changes close together make one hunk", "a\n b\nc\n d\ne\n", "a\nb\nc\nd\ne\n", { context: 1 },
   "@@ -1 +1\n a\n- b\n+b\n c\n- d\n+d\n e"],
  ["past the search's limit, one walk", "a\n\n\nb\nc\n", "a\nb\n c\n", { limit: 1 },
   "@@ -1 +1\n a\n-\n-\n b\n-c\n+ c"],
];
for (const [name, before, after, options, expected] of cases) {
  assert.equal(shown(changes(before, after, options)), expected, name);
}

// A map script's size with blank lines dropped here and there: the search
// stays within its bound and pairs every other line.
const big = lines(100000);
const spaced = big.flatMap((line, k) => (k % 1000 === 0 ? [line, "", ""] : [line]));
const found = changes(spaced.join("\n"), big.map((line) => ` ${line}`).join("\n"), { context: 0 });
assert.equal(found.flatMap((h) => h.lines).filter((l) => l.mark === "+").length, 100000);
assert.equal(found.flatMap((h) => h.lines).filter((l) => l.mark === "-").length, 100000 + 200);
console.log(`${cases.length} cases: the changes are as a reader expects`);
