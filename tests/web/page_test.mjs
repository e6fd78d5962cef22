// The page in Debian's Chromium (playwright-core, headless): served by a
// static server of its own and opened from the folder, it formats as
// kovrel-format does, refuses in words, lists findings, shows changes,
// reads files in other encodings and speaks German.
//   node page_test.mjs TOOLS SITE KOVREL_FORMAT SCREENSHOT [LARGE_SCRIPT]
// TOOLS: the folder where npm installed this folder's package.json.
import assert from "node:assert/strict";
import { spawnSync } from "node:child_process";
import { readFileSync } from "node:fs";
import { createServer } from "node:http";
import { createRequire } from "node:module";
import { extname, join, normalize } from "node:path";
import { pathToFileURL } from "node:url";

const [tools, site, program, screenshot, large] = process.argv.slice(2);
const { chromium } = createRequire(join(tools, "package.json"))("playwright-core");
const root = new URL("../..", import.meta.url);
const seconds = 1000;

// kovrel-format's output for text on standard input.
function expected(text, flags) {
  const run = spawnSync(program, ["--no-config", ...flags, "-"], { input: text, maxBuffer: 1 << 30 });
  assert.equal(run.status, 0, run.stderr.toString());
  return run.stdout.toString("utf8");
}

// A static server, as any host would serve the folder.
const TYPES = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
};
const server = createServer((request, response) => {
  let path = normalize(decodeURIComponent(new URL(request.url, "http://x").pathname));
  if (path.endsWith("/")) path += "index.html";
  try {
    const body = readFileSync(join(site, path));
    response.writeHead(200, { "content-type": TYPES[extname(path)] ?? "application/octet-stream" });
    response.end(body);
  } catch {
    response.writeHead(404);
    response.end();
  }
});
await new Promise((resolve) => server.listen(0, "127.0.0.1", resolve));
const address = `http://127.0.0.1:${server.address().port}/`;

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  const context = await browser.newContext({
    viewport: { width: 1280, height: 800 },
    locale: "en-US",
    permissions: ["clipboard-read", "clipboard-write"],
  });
  const page = await context.newPage();
  // Any error in the page (a script, the content policy) fails the test.
  const problems = [];
  page.on("pageerror", (error) => problems.push(String(error).slice(0, 300)));
  page.on("console", (message) => {
    if (message.type() === "error") problems.push(message.text().slice(0, 300));
  });

  async function open(url) {
    await page.goto(url);
    await page.waitForSelector('#status[data-state="ready"]', { timeout: 30 * seconds });
  }
  // As a paste puts it there (fill would type a map script for minutes).
  async function setInput(text) {
    await page.$eval(
      "#input",
      (input, value) => {
        input.value = value;
        input.dispatchEvent(new Event("input", { bubbles: true }));
      },
      text,
    );
  }
  // Puts text in, presses Format, waits for the run to end: its state.
  async function run(text, { style = "kovrel", language = "auto" } = {}) {
    await setInput(text);
    await page.selectOption("#style", style);
    await page.selectOption("#language", language);
    await page.click("#run");
    await page.waitForSelector('#status:is([data-state="done"], [data-state="refused"])', {
      timeout: 60 * seconds,
    });
    return page.getAttribute("#status", "data-state");
  }

  await open(address);
  assert.equal(await page.textContent("#run"), "Format");

  // A text area hands over LF line ends: the same text on the command line.
  const scripts = [
    ["tests/data/arena.j", "jass"],
    ["tests/data/spells.vj", "jass"],
    ["tests/data/orbs.zn", "zinc"],
  ];
  for (const [path, language] of scripts) {
    const text = readFileSync(new URL(path, root), "utf8").replace(/\r\n?/g, "\n");
    for (const style of ["kovrel", "classic"]) {
      assert.equal(await run(text, { style, language }), "done", `${path} ${style}`);
      const flags = [`--style=${style}`, `--language=${language}`];
      assert.equal(await page.inputValue("#output"), expected(text, flags), `${path} ${style}`);
    }
  }

  // The window's switches and the indentation.
  await page.uncheck("#comma");
  await page.check("#brackets");
  await page.selectOption("#indent", "tab");
  const switched = "function f takes nothing returns nothing\ncall g(1,(2))\nendfunction\n";
  await run(switched);
  assert.equal(
    await page.inputValue("#output"),
    expected(switched, ["--style=kovrel", "--no-comma", "--brackets", "--indent=tab"]),
  );
  await page.check("#comma");
  await page.uncheck("#brackets");
  await page.selectOption("#indent", "auto");

  // The window's flow: the clipboard's script formatted back onto it.
  const copied = "if a then\ncall f(1,2)\nendif\n";
  await page.evaluate((text) => navigator.clipboard.writeText(text), copied);
  await page.selectOption("#style", "classic");
  await page.click("#clipboard");
  await page.waitForSelector('#status[data-state="copied"]');
  assert.equal(await page.evaluate(() => navigator.clipboard.readText()), expected(copied, ["--style=classic"]));

  // Findings with their lines; the changes view.
  assert.equal(await run("if a then\ncall f( )\nendif\nendif\n"), "done");
  assert.equal(await page.textContent("#findings li"), "Line 4: endif without if");
  await page.click("#changes summary");
  await page.waitForSelector("#diff .added");
  assert.match(await page.textContent("#diff"), /-call f\( \)\n\+    call f\(\)/);

  // A refusal in words, and nothing in the result.
  const deep = "if a then\n".repeat(3000) + "x\n".repeat(3000);
  assert.equal(await run(deep, { style: "classic" }), "refused");
  assert.match(await page.textContent("#status"), /^Not formatted: the result would be too large/);
  assert.equal(await page.inputValue("#output"), "");
  assert.equal(await page.isDisabled("#copy"), true);

  // A file in another encoding waits for its encoding; CR LF kept, as the
  // download shows.
  const latin = Buffer.from("// K\xf6nig\r\nif a then\r\ncall f()\r\nendif\r\n", "latin1");
  await page.setInputFiles("#open", { name: "koenig.j", mimeType: "text/plain", buffer: latin });
  await page.waitForSelector("#encoding-bar:not([hidden])");
  await page.selectOption("#encoding", "windows-1252");
  await page.click("#decode");
  await page.waitForSelector('#status[data-state="read"]');
  await page.selectOption("#style", "kovrel");
  await page.click("#run");
  await page.waitForSelector('#status[data-state="done"]');
  const [download] = await Promise.all([page.waitForEvent("download"), page.click("#download")]);
  assert.equal(download.suggestedFilename(), "koenig.j");
  const saved = readFileSync(await download.path(), "utf8");
  assert.equal(saved, expected(latin.toString("latin1"), ["--style=kovrel"]));
  assert.match(saved, /\r\n/);

  // German, and the picture for the README in English.
  await page.selectOption("#lang", "de");
  assert.equal(await page.textContent("#run"), "Formatieren");
  assert.match(await page.textContent("#status"), /^Fertig in/);
  await page.selectOption("#lang", "en");
  await setInput(readFileSync(new URL("tests/data/spells.vj", root), "utf8"));
  await page.selectOption("#style", "kovrel");
  await page.click("#run");
  await page.waitForSelector('#status[data-state="done"]');
  await page.evaluate(() => {
    document.getElementById("changes").open = false;
    window.scrollTo(0, 0);
  });
  await page.screenshot({ path: screenshot });

  // A large script, timed as a user waits for it (not a limit): the
  // first run and the next.
  if (large) {
    const text = readFileSync(large, "utf8").replace(/\r\n?/g, "\n");
    for (const time of ["first", "again"]) {
      await page.fill("#input", "");
      assert.equal(await run(text), "done");
      console.log(`${large} (${time}): ${await page.textContent("#status")}`);
    }
    assert.equal(await page.inputValue("#output"), expected(text, ["--style=kovrel"]));
  }

  // Opened from the folder, where nothing may be fetched.
  await open(pathToFileURL(join(site, "index.html")).href);
  assert.equal(await run("if a then\ncall f()\nendif\n", { style: "classic" }), "done");
  assert.equal(
    await page.inputValue("#output"),
    expected("if a then\ncall f()\nendif\n", ["--style=classic"]),
  );

  assert.deepEqual(problems, []);
  console.log("the page formats, refuses and reads files as kovrel-format does");
} finally {
  await browser.close();
  server.close();
}
