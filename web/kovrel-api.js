// Kovrel's formatter in JavaScript, over the engine built to WebAssembly.
// A classic script and a module alike (it only sets globalThis.KovrelApi),
// so that the page works opened from a folder, where browsers load no
// modules, and kovrel.mjs gives the same calls to modules and Node.
//
// KovrelApi.connect(createCore, coreSettings) gives { ready, format }:
// createCore is the engine's factory, coreSettings an async function for
// what it is made with. format(text, options) resolves to
// { output, findings, refusal, taken }: see kovrel.mjs.
(function (global) {
  "use strict";

  const STYLES = { kovrel: 0, classic: 1 };
  const EOLS = { keep: 0, lf: 1, crlf: 2, cr: 3 };
  const LANGUAGES = { auto: -1, jass: 0, zinc: 1 };
  // The engine's refusals by number.
  const REFUSALS = [null, "invalid", "tooLarge", "change", "crComment", "outOfMemory", "nul"];

  function choice(table, value, fallback, name) {
    if (value === undefined) return fallback;
    if (!Object.prototype.hasOwnProperty.call(table, value))
      throw new TypeError(`kovrel: unknown ${name} ${JSON.stringify(value)}`);
    return table[value];
  }

  function indentOf(value) {
    if (value === undefined || value === "auto") return -1;
    if (value === "tab") return 0;
    const n = Number(value);
    if (!Number.isInteger(n) || n < 1 || n > 16)
      throw new TypeError(`kovrel: indent is "auto", "tab" or 1 to 16 spaces, not ${JSON.stringify(value)}`);
    return n;
  }

  function refusalMessage(kind, line, column) {
    switch (kind) {
      case "invalid":
        return `not UTF-8 at line ${line}, column ${column}`;
      case "nul":
        return `a NUL character at line ${line}, column ${column}`;
      case "tooLarge":
        return "formatting would make it more than 16 times its size: its blocks are nested hundreds deep, or opened and never closed";
      case "change":
        return `formatting would change the code at line ${line}; this is a bug in Kovrel, please report it`;
      case "crComment":
        return `line ${line} holds a "//" comment with a CR in it, which CR line ends would end`;
      case "outOfMemory":
        return "not enough memory to format it";
      default:
        return "the formatter stopped; this is a bug in Kovrel, please report it";
    }
  }

  function refused(kind, line, column) {
    return {
      output: "",
      findings: [],
      refusal: { kind, line, column, message: refusalMessage(kind, line, column) },
      taken: { zinc: false, indent: null },
    };
  }

  function connect(createCore, coreSettings) {
    const encoder = new TextEncoder();
    // A byte-order mark in the output is the input's, kept.
    const decoder = new TextDecoder("utf-8", { ignoreBOM: true });
    let core = null;

    // The engine, made once (and again after a trap).
    function ready() {
      if (!core) core = coreSettings().then((settings) => createCore(settings));
      return core;
    }

    async function format(text, options = {}) {
      const args = [
        choice(STYLES, options.style, 0, "style"),
        options.spaces === false ? 0 : 1,
        options.brackets ? 1 : 0,
        options.comma === false ? 0 : 1,
        indentOf(options.indent),
        choice(EOLS, options.eol, 0, "eol"),
        choice(LANGUAGES, options.language, -1, "language"),
        options.signature === undefined ? -1 : options.signature ? 1 : 0,
      ];
      const bytes = typeof text === "string" ? encoder.encode(text) : text;
      if (!(bytes instanceof Uint8Array)) throw new TypeError("kovrel: text is a string or a Uint8Array");
      const engine = await ready();
      // malloc(0) may give no address; one byte more keeps it a real one.
      const input = engine._malloc(bytes.length + 1);
      if (!input) return refused("outOfMemory", 0, 0);
      try {
        engine.HEAPU8.set(bytes, input);
        let at;
        try {
          at = engine._kovrel_format(input, bytes.length, ...args) >>> 2;
        } catch (error) {
          // A trap leaves the instance unusable: the next call makes another.
          core = null;
          if (error instanceof WebAssembly.RuntimeError) return refused("failed", 0, 0);
          throw error;
        }
        // Memory may have grown during the call: views are taken after it.
        const [output, outputSize, findingsAt, findingsSize, refusal, line, column, zinc, indent] =
          engine.HEAPU32.subarray(at, at + 9);
        const findings = decoder
          .decode(engine.HEAPU8.subarray(findingsAt, findingsAt + findingsSize))
          .split("\n")
          .filter((entry) => entry !== "")
          .map((entry) => {
            const tab = entry.indexOf("\t");
            return { line: Number(entry.slice(0, tab)), message: entry.slice(tab + 1) };
          });
        const taken = { zinc: zinc === 1, indent: indent === 0 ? null : indent === 255 ? "tab" : indent };
        if (refusal !== 0) return { ...refused(REFUSALS[refusal], line, column), findings, taken };
        const out = engine.HEAPU8.subarray(output, output + outputSize);
        return {
          output: typeof text === "string" ? decoder.decode(out) : out.slice(),
          findings,
          refusal: null,
          taken,
        };
      } finally {
        if (core) engine._free(input);
      }
    }

    return { ready, format };
  }

  global.KovrelApi = { connect };
})(globalThis);
