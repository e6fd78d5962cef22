// kovrel.mjs in Node against kovrel-format: every script (the project's own
// and, where it is beside the project, the shared corpus) in both styles and
// with other options gives the same bytes, the same warnings and the same
// refusals.
//   node tests/web/module_test.mjs SITE KOVREL_FORMAT SCRIPT_OR_FOLDER...
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { existsSync, readFileSync, readdirSync, statSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [site, program, ...places] = process.argv.slice(2);
if (!site || !program) {
  console.error("usage: module_test.mjs SITE KOVREL_FORMAT SCRIPT_OR_FOLDER...");
  process.exit(2);
}
if (!existsSync(join(site, "kovrel.mjs"))) {
  console.log(`no page in ${site} (make web builds it): skipped`);
  process.exit(77);
}
const { format } = await import(pathToFileURL(join(site, "kovrel.mjs")).href);

// Every file of a folder but its notes: the fuzzer's seeds have no suffix.
const NOTES = /\.(md|tsv)$/i;
function scriptsIn(place) {
  if (!existsSync(place)) return [];
  if (!statSync(place).isDirectory()) return [place];
  return readdirSync(place, { recursive: true })
    .map((name) => join(place, name))
    .filter((path) => !NOTES.test(path) && statSync(path).isFile())
    .sort();
}

// The same run, as command-line flags and as the module's options.
const COMBINATIONS = [
  { flags: ["--style=kovrel"], options: { style: "kovrel" } },
  { flags: ["--style=classic"], options: { style: "classic" } },
  {
    flags: ["--style=kovrel", "--no-comma", "--brackets", "--indent=tab", "--eol=lf"],
    options: { style: "kovrel", comma: false, brackets: true, indent: "tab", eol: "lf" },
  },
  {
    flags: ["--style=classic", "--no-format-spaces", "--indent=2", "--eol=crlf", "--no-signature"],
    options: { style: "classic", spaces: false, indent: 2, eol: "crlf", signature: false },
  },
];

// What kovrel-format wrote and warned for bytes on standard input.
function commandLine(bytes, flags) {
  const run = spawnSync(program, ["--no-config", ...flags, "-"], {
    input: bytes,
    maxBuffer: 1 << 30,
  });
  const warnings = [];
  let refusal = null;
  for (const line of run.stderr.toString("utf8").split("\n")) {
    const warning = /^<stdin>:(\d+): warning: (.*)$/.exec(line);
    if (warning) warnings.push({ line: Number(warning[1]), message: warning[2] });
    const failure = /^kovrel-format: <stdin>: (.*)$/.exec(line);
    if (failure) refusal = failure[1];
  }
  return { status: run.status, output: run.stdout, warnings, refusal };
}

const scripts = places.flatMap(scriptsIn);
assert.ok(scripts.length > 0, "no scripts found");
let runs = 0;
for (const path of scripts) {
  const bytes = readFileSync(path);
  const language = /\.zn$/i.test(path) ? "zinc" : undefined;
  for (const { flags, options } of COMBINATIONS) {
    const expected = commandLine(bytes, language ? [...flags, "--language=zinc"] : flags);
    const got = await format(new Uint8Array(bytes), { ...options, language });
    const what = `${path} ${flags.join(" ")}`;
    if (expected.status !== 0) {
      assert.ok(got.refusal, `${what}: kovrel-format refused (${expected.refusal}), the module did not`);
      const where = /at line (\d+), column (\d+)/.exec(expected.refusal ?? "");
      if (where && got.refusal.kind === "invalid") {
        assert.deepEqual([got.refusal.line, got.refusal.column], [Number(where[1]), Number(where[2])], what);
      }
    } else {
      assert.equal(got.refusal, null, `${what}: refused: ${got.refusal?.message}`);
      assert.ok(Buffer.from(got.output).equals(expected.output), `${what}: the output differs`);
    }
    // kovrel-format names five warnings a file, then counts the rest.
    assert.deepEqual(got.findings.slice(0, 5), expected.warnings.slice(0, 5), `${what}: warnings`);
    ++runs;
  }
  // As the page hands it over: a string, and back a string.
  const text = new TextDecoder("utf-8", { fatal: false, ignoreBOM: true }).decode(bytes);
  const expected = commandLine(Buffer.from(text, "utf8"), ["--style=kovrel", ...(language ? ["--language=zinc"] : [])]);
  const got = await format(text, { style: "kovrel", language });
  if (expected.status === 0) assert.equal(got.output, expected.output.toString("utf8"), `${path} as a string`);
}

// Input the engine must refuse in words, never trap on.
const refusals = [
  [new Uint8Array([0x61, 0x0a, 0x62, 0xff, 0x0a]), "invalid", 2, 2],
  [new Uint8Array([0x61, 0xed, 0xa0, 0x80]), "invalid", 1, 2],
  ["call f()\n\0", "nul", 2, 1],
];
for (const [input, kind, line, column] of refusals) {
  const got = await format(input, {});
  assert.deepEqual([got.refusal?.kind, got.refusal?.line, got.refusal?.column], [kind, line, column]);
  assert.equal(got.output, "");
}
// A CR line end inside a "//" comment of a text with LFs, written with CRs.
const cr = await format("// a\rb\ncall f()\n", { eol: "cr" });
assert.deepEqual([cr.refusal?.kind, cr.refusal?.line], ["crComment", 1]);
// Blocks opened and never closed, deep enough to grow past the bound.
const deep = await format("if a then\n".repeat(3000) + "x\n".repeat(3000), { style: "classic" });
assert.equal(deep.refusal?.kind, "tooLarge");
// After refusals, the module still formats.
assert.equal((await format("if a then\ncall f()\nendif\n", { eol: "lf" })).output, "if a then\n    call f()\nendif\n");
await assert.rejects(format("x", { style: "other" }), TypeError);
await assert.rejects(format("x", { indent: 17 }), TypeError);

console.log(`${scripts.length} scripts, ${runs} runs: the module and kovrel-format agree`);
