// Drives VS Code (code-server) in Debian's Chromium as a user would, with
// the Kovrel extension installed: formats and saves a script, waits for a
// problem, and chooses Kovrel among two formatters. Every wait has a
// deadline; what the files on disk must become is checked by the caller.
//   node drive.mjs URL WORKSPACE SCREENSHOT PROBLEM_TEXT [TIMED_FILE]
import { chromium } from "playwright-core";
import fs from "node:fs";
import path from "node:path";

const [url, workspace, screenshot, problemText, timedFile] = process.argv.slice(2);
const kSeconds = 1000;

function log(line) {
  process.stdout.write(`${line}\n`);
}

// Waits until check() gives something true, or fails with what was waited for.
async function until(what, check, seconds = 60) {
  const end = Date.now() + seconds * kSeconds;
  for (;;) {
    const value = await check();
    if (value) return value;
    if (Date.now() > end) throw new Error(`gave up waiting: ${what}`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

const browser = await chromium.launch({
  executablePath: "/usr/bin/chromium",
  args: ["--no-sandbox", "--disable-gpu", "--disable-dev-shm-usage"],
});
try {
  const page = await browser.newPage({ viewport: { width: 1280, height: 760 } });
  await page.goto(`${url}/?folder=${encodeURIComponent(workspace)}`);
  await page.waitForSelector(".monaco-workbench .part.editor", { timeout: 120 * kSeconds });
  await until("the workbench to settle", async () => (await page.locator(".monaco-workbench").count()) > 0);

  // The command palette, an entry chosen by its label.
  async function runCommand(label) {
    await page.keyboard.press("Escape");
    await page.keyboard.press("F1");
    const input = page.locator(".quick-input-widget input");
    await input.waitFor({ state: "visible", timeout: 30 * kSeconds });
    await input.fill(`>${label}`);
    // The entry of exactly that label ("Format Document", not "Format
    // Document With...").
    const exact = new RegExp(`^${label.replace(/[.*+?^${}()|[\]\\]/g, "\\$&")}$`);
    const entry = page
      .locator(".quick-input-list .monaco-list-row")
      .filter({ has: page.locator(".label-name", { hasText: exact }) })
      .first();
    await entry.waitFor({ state: "visible", timeout: 30 * kSeconds });
    await entry.click();
  }

  async function openFile(name) {
    await page.keyboard.press("Escape");
    await page.keyboard.press("Control+P");
    const input = page.locator(".quick-input-widget input");
    await input.waitFor({ state: "visible", timeout: 30 * kSeconds });
    await input.fill(name);
    const entry = page.locator(".quick-input-list .monaco-list-row", { hasText: name }).first();
    await entry.waitFor({ state: "visible", timeout: 30 * kSeconds });
    await input.press("Enter");
    await page
      .locator(`.tabs-container .tab.active[aria-label*="${name}"]`)
      .waitFor({ state: "visible", timeout: 30 * kSeconds });
    await page.locator(".editor-instance .monaco-editor .view-lines").first().click();
  }

  // The active editor's text as VS Code holds it.
  async function editorText() {
    return page.evaluate(() => {
      const lines = [...document.querySelectorAll(".editor-instance .monaco-editor .view-line")];
      return lines.map((line) => line.textContent).join("\n");
    });
  }

  // Format Document, again every few seconds until the text changes: the
  // server may still be starting (a sanitizer build starts slowly), and
  // VS Code formats nothing until it has said what it can do.
  async function formatDocument(name, before, seconds = 60) {
    const end = Date.now() + seconds * kSeconds;
    for (;;) {
      await runCommand("Format Document");
      const changed = await until(`${name} to be formatted`, async () => (await editorText()) !== before, 8)
        .then(() => true)
        .catch(() => false);
      if (changed) return;
      if (Date.now() > end) throw new Error(`gave up waiting: ${name} to be formatted`);
    }
  }

  async function formatAndSave(name) {
    await openFile(name);
    const before = await editorText();
    await formatDocument(name, before);
    await page.keyboard.press("Control+S");
    await until(`${name} to be saved`, async () =>
      (await page.locator(`.tabs-container .tab.active.dirty`).count()) === 0
    );
  }

  // 1. A script formatted and saved; the picture the README shows.
  await formatAndSave("units.j");
  await page.screenshot({ path: screenshot });
  log("formatted and saved units.j");

  // 2. A block left open is a problem.
  await openFile("open-if.j");
  await page.keyboard.press("Control+Shift+M");
  await until("the problem of the unclosed block", async () =>
    (await page.locator(".markers-panel", { hasText: problemText }).count()) > 0
  );
  log("the unclosed block is a problem");

  // 3. Another formatter for jass: VS Code formats nothing until one is
  // chosen; the command chooses Kovrel.
  await openFile("other.j");
  await runCommand("Format Document");
  const dialog = page.locator(".monaco-dialog-box", { hasText: "multiple formatters" });
  await dialog.waitFor({ state: "visible", timeout: 60 * kSeconds });
  await dialog.getByRole("button", { name: "Cancel" }).click();
  await runCommand("Kovrel: use as the default formatter for JASS");
  await until("the default formatter to be set", async () =>
    (await page.locator(".notifications-toasts", { hasText: "Kovrel is now the default formatter" }).count()) > 0
  );
  await formatAndSave("other.j");
  log("chose Kovrel among two formatters");

  // 4. A large script, timed from opening to its formatted text.
  if (timedFile) {
    const name = path.basename(timedFile);
    const started = Date.now();
    await openFile(name);
    const before = await editorText();
    const opened = Date.now();
    await formatDocument(name, before, 300);
    const done = Date.now();
    log(
      `${name}: opened in ${((opened - started) / kSeconds).toFixed(2)} s, formatted in ` +
        `${((done - opened) / kSeconds).toFixed(2)} s more (${((done - started) / kSeconds).toFixed(2)} s)`
    );
  }
} catch (error) {
  // What the page showed when a wait gave up.
  for (const page of browser.contexts().flatMap((context) => context.pages()))
    await page.screenshot({ path: path.join(path.dirname(screenshot), "failure.png") }).catch(() => {});
  throw error;
} finally {
  await browser.close();
}
fs.writeFileSync(path.join(path.dirname(screenshot), "drive.done"), "done\n");
