// Kovrel's formatter as a JavaScript module, for pages and for Node, on the
// engine built to WebAssembly (kovrel-core.mjs and kovrel-core.wasm beside
// it).
//
//   import { format } from "./kovrel.mjs";
//   const { output, findings, refusal } = await format(text, { style: "classic" });
//
// text is a string, or UTF-8 bytes (a Uint8Array). options, each optional:
//   style      "kovrel" (the default) or "classic"
//   spaces, brackets, comma   the window's three switches (true, false, true)
//   indent     "auto" (the style's: the file's own unit for kovrel, four
//              spaces for classic), "tab" or a number of spaces from 1 to 16
//   eol        "keep" (the line end the text uses most), "lf", "crlf" or "cr"
//   language   "auto" (by the code), "jass" or "zinc"
//   signature  true or false (by default the classic style adds it)
// The options are kovrel-format's, and so is the output for the same text.
// The result: output, a string (bytes in, bytes out), "" when refused;
// findings, [{ line, message }] of what formatting cannot mend; refusal,
// null or { kind, line, column, message } where nothing came out, kind one
// of "invalid" (not UTF-8), "nul" (a NUL character), "tooLarge", "change"
// (the check found a change: a bug), "crComment", "outOfMemory" or "failed"
// (the engine stopped: a bug); taken, what the code said where no option
// did: { zinc, indent }.

import "./kovrel-api.js";
import createKovrelCore from "./kovrel-core.mjs";

const isNode = typeof process === "object" && typeof process.versions?.node === "string";

// In Node the engine's loader cannot fetch a file: it is handed the bytes.
async function coreSettings() {
  if (!isNode) return {};
  const { readFile } = await import("node:fs/promises");
  return { wasmBinary: await readFile(new URL("./kovrel-core.wasm", import.meta.url)) };
}

const api = globalThis.KovrelApi.connect(createKovrelCore, coreSettings);

// Loads the engine; format does it on first use.
export const ready = api.ready;
export const format = api.format;
