// The page: a script in, its formatting out, with what the engine found and
// what changed. A classic script, so that the page also works opened from a
// folder; the engine (kovrel-page-core.js, its WebAssembly inside) and the calls
// over it (kovrel-api.js) come before it.
(function () {
  "use strict";

  const { STRINGS, fill, browserLanguage } = globalThis.KovrelStrings;
  const { changes } = globalThis.KovrelChanges;
  const api = globalThis.KovrelApi.connect(globalThis.createKovrelCore, async () => ({}));
  const $ = (id) => document.getElementById(id);
  const input = $("input");
  const output = $("output");

  let texts = STRINGS.en;
  // What the status line says, kept to say it again in another language.
  let status = { key: "loading", values: {}, state: "loading" };
  // The last result, for copy, download and the changes view.
  let last = null;
  // A file as it was read: its own line ends, which a text area would turn
  // into LFs, are what is formatted until the text is edited.
  let file = null;
  // The bytes of a file that is not UTF-8, until its encoding is picked.
  let pending = null;

  function text(key) {
    return key.split(".").reduce((table, part) => table[part], texts);
  }

  function showStatus(key, values = {}, state = "idle") {
    status = { key, values, state };
    const line = $("status");
    line.textContent = fill(text(key), values);
    line.dataset.state = state;
  }

  function setLanguage(language) {
    texts = STRINGS[language];
    document.documentElement.lang = texts.lang;
    document.title = texts.title;
    $("lang").value = language;
    for (const element of document.querySelectorAll("[data-text]"))
      element.textContent = fill(texts[element.dataset.text], { n: element.dataset.n });
    for (const element of document.querySelectorAll("[data-hint]")) element.title = texts[element.dataset.hint];
    input.placeholder = texts.inputHint;
    showStatus(status.key, status.values, status.state);
    if (last) showFindings(last.result.findings);
    if ($("changes").open) showChanges();
    try {
      localStorage.setItem("kovrel-language", language);
    } catch {
      // Storage may be off; the choice then lasts as long as the page.
    }
  }

  function options() {
    return {
      style: $("style").value,
      spaces: $("spaces").checked,
      brackets: $("brackets").checked,
      comma: $("comma").checked,
      indent: $("indent").value,
      language: $("language").value,
    };
  }

  // Lets the browser paint the status before a long run.
  const painted = () => new Promise((resolve) => requestAnimationFrame(() => setTimeout(resolve, 0)));

  // Formats what the input holds; whether a result came out.
  async function run() {
    const source = file ? file.text : input.value;
    if (source.trim() === "") {
      showResult(null);
      showStatus("nothing", {}, "nothing");
      return false;
    }
    showStatus("working", {}, "working");
    $("run").disabled = true;
    await painted();
    try {
      const start = performance.now();
      const result = await api.format(source, options());
      const time = duration(performance.now() - start);
      if (result.refusal) {
        showResult(null);
        showFindings(result.findings);
        showStatus(`refused.${result.refusal.kind}`, result.refusal, "refused");
        return false;
      }
      showResult({ source, result });
      const changed = countChanged(changes(source, result.output, { context: 0 }));
      if (changed === 0) showStatus("unchanged", { time }, "done");
      else showStatus("done", { time, n: changed.toLocaleString(texts.lang) }, "done");
      return true;
    } catch (error) {
      showResult(null);
      showStatus("refused.failed", {}, "refused");
      console.error(error);
      return false;
    } finally {
      $("run").disabled = false;
    }
  }

  // "4 ms", "0.16 s".
  function duration(ms) {
    return ms < 1000 ? `${Math.max(1, Math.round(ms))} ms` : `${(ms / 1000).toFixed(2)} s`;
  }

  function countChanged(hunks) {
    let count = 0;
    for (const hunk of hunks) for (const line of hunk.lines) if (line.mark === "+") ++count;
    return count;
  }

  function showResult(done) {
    last = done;
    output.value = done ? done.result.output : "";
    $("copy").disabled = $("download").disabled = !done;
    showFindings(done ? done.result.findings : []);
    if ($("changes").open) showChanges();
  }

  function showFindings(findings) {
    const list = $("findings");
    list.replaceChildren();
    for (const finding of findings) {
      const item = document.createElement("li");
      const link = document.createElement("button");
      link.type = "button";
      link.className = "line-link";
      link.textContent = fill(texts.findingLine, { line: finding.line });
      link.addEventListener("click", () => selectLine(finding.line));
      item.append(link, ": ", finding.message);
      list.append(item);
    }
    $("findings-box").hidden = findings.length === 0;
  }

  // Selects an input line (from 1) and brings it into view.
  function selectLine(line) {
    const lines = input.value.split("\n");
    const index = Math.min(line, lines.length) - 1;
    let start = 0;
    for (let k = 0; k < index; ++k) start += lines[k].length + 1;
    input.focus();
    input.setSelectionRange(start, start + lines[index].length);
    const height = input.scrollHeight / Math.max(lines.length, 1);
    input.scrollTop = Math.max(0, index * height - input.clientHeight / 2);
  }

  // Shows at most this many lines of changes: a whole map script's would
  // take the browser seconds to lay out.
  const SHOWN_LINES = 3000;

  function showChanges() {
    const diff = $("diff");
    diff.replaceChildren();
    if (!last) return;
    const hunks = changes(last.source, last.result.output);
    if (hunks.length === 0) {
      diff.textContent = texts.noChanges;
      return;
    }
    const fragment = document.createDocumentFragment();
    let shown = 0;
    let total = 0;
    for (const hunk of hunks) {
      total += hunk.lines.length + 1;
      if (shown >= SHOWN_LINES) continue;
      const head = document.createElement("span");
      head.className = "hunk";
      head.textContent = `@@ -${hunk.oldStart} +${hunk.newStart} @@\n`;
      fragment.append(head);
      ++shown;
      for (const line of hunk.lines) {
        if (shown >= SHOWN_LINES) break;
        const span = document.createElement("span");
        span.className = line.mark === "+" ? "added" : line.mark === "-" ? "removed" : "context";
        span.textContent = `${line.mark}${line.text}\n`;
        fragment.append(span);
        ++shown;
      }
    }
    if (total > shown) {
      const more = document.createElement("span");
      more.className = "more";
      more.textContent = fill(texts.moreChanges, { n: (total - shown).toLocaleString(texts.lang) });
      fragment.append(more);
    }
    diff.append(fragment);
  }

  // The window's flow: the clipboard's text in, formatted, and back out;
  // where the check or a refusal stops it, the clipboard keeps the text.
  async function formatClipboard() {
    let text;
    try {
      text = await navigator.clipboard.readText();
    } catch {
      showStatus("clipboardRead", {}, "refused");
      return;
    }
    file = null;
    input.value = text;
    if (await run()) await copy();
  }

  async function copy() {
    if (!last) return;
    try {
      await navigator.clipboard.writeText(last.result.output);
      showStatus("copied", {}, "copied");
    } catch {
      // Without the clipboard's permission: the text area's own copy.
      output.focus();
      output.select();
      showStatus(document.execCommand("copy") ? "copied" : "copyFailed", {}, "copied");
    }
  }

  function download() {
    if (!last) return;
    const blob = new Blob([last.result.output], { type: "text/plain;charset=utf-8" });
    const link = document.createElement("a");
    link.href = URL.createObjectURL(blob);
    link.download = file?.name ?? ($("language").value === "zinc" ? "script.zn" : "script.j");
    document.body.append(link);
    link.click();
    link.remove();
    setTimeout(() => URL.revokeObjectURL(link.href), 60000);
  }

  // UTF-16 says so by its byte-order mark; other bytes are UTF-8 or wait
  // for the user to name their encoding.
  async function readFile(chosen) {
    const bytes = new Uint8Array(await chosen.arrayBuffer());
    const marked =
      bytes[0] === 0xff && bytes[1] === 0xfe ? "utf-16le" : bytes[0] === 0xfe && bytes[1] === 0xff ? "utf-16be" : null;
    try {
      useFile(chosen.name, new TextDecoder(marked ?? "utf-8", { fatal: true, ignoreBOM: !marked }).decode(bytes));
    } catch {
      pending = { name: chosen.name, bytes };
      $("encoding-bar").hidden = false;
      $("encoding").focus();
    }
  }

  function useFile(name, content) {
    pending = null;
    $("encoding-bar").hidden = true;
    file = { name, text: content };
    input.value = content;
    if (/\.zn$/i.test(name)) $("language").value = "zinc";
    showResult(null);
    showStatus("fileRead", { name, n: content.split(/\r\n|\r|\n/).length.toLocaleString(texts.lang) }, "read");
  }

  function decodePending() {
    if (!pending) return;
    const { name, bytes } = pending;
    try {
      useFile(name, new TextDecoder($("encoding").value).decode(bytes));
    } catch {
      showStatus("notUtf8", {}, "refused");
    }
  }

  async function start() {
    let language = browserLanguage(navigator.languages);
    try {
      language = localStorage.getItem("kovrel-language") ?? language;
    } catch {
      // As the browser's languages say.
    }
    setLanguage(STRINGS[language] ? language : "en");
    $("lang").addEventListener("change", (event) => setLanguage(event.target.value));
    $("settings").addEventListener("submit", (event) => {
      event.preventDefault();
      run();
    });
    input.addEventListener("input", () => {
      file = null;
    });
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter" && (event.ctrlKey || event.metaKey)) {
        event.preventDefault();
        if (!$("run").disabled) run();
      }
    });
    input.addEventListener("dragover", (event) => event.preventDefault());
    input.addEventListener("drop", (event) => {
      const dropped = event.dataTransfer?.files?.[0];
      if (!dropped) return;
      event.preventDefault();
      readFile(dropped);
    });
    $("open").addEventListener("change", (event) => {
      const chosen = event.target.files?.[0];
      if (chosen) readFile(chosen);
      event.target.value = "";
    });
    $("decode").addEventListener("click", decodePending);
    $("copy").addEventListener("click", copy);
    $("clipboard").addEventListener("click", formatClipboard);
    $("download").addEventListener("click", download);
    $("changes").addEventListener("toggle", () => {
      if ($("changes").open) showChanges();
    });
    try {
      await api.ready();
      $("run").disabled = false;
      $("clipboard").disabled = !navigator.clipboard?.readText;
      showStatus("ready", {}, "ready");
    } catch (error) {
      showStatus("loadFailed", {}, "failed");
      console.error(error);
    }
  }

  start();
})();
