// Kovrel in VS Code: starts `kovrel-format --lsp` for JASS, vJass and Zinc
// documents. Formatting, ranges, typed closers, problems, the outline and
// folding all come from the server; this file finds the program and says
// so when it cannot.

import { execFile } from "child_process";
import * as fs from "fs";
import * as path from "path";
import * as vscode from "vscode";
import { LanguageClient, LanguageClientOptions, ServerOptions, TransportKind } from "vscode-languageclient/node";

// Ours (.j, .ai, .zn) and the ids other JASS extensions give the same files,
// so that the formatter works beside them.
const LANGUAGES = ["jass", "jass-zinc", "vjass", "jass2", "zinc"];
const EXTENSION_ID = "kovrel.kovrel";

let client: LanguageClient | undefined;
let output: vscode.LogOutputChannel;

interface Program {
  file: string;
  from: string; // where it was found, for the log
}

function programName(): string {
  return process.platform === "win32" ? "kovrel-format.exe" : "kovrel-format";
}

function isFile(file: string): boolean {
  try {
    return fs.statSync(file).isFile();
  } catch {
    return false;
  }
}

function onPath(): string | undefined {
  for (const folder of (process.env.PATH ?? "").split(path.delimiter)) {
    const file = folder ? path.join(folder, programName()) : "";
    if (file && isFile(file)) return file;
  }
  return undefined;
}

// kovrel.path, else the program bundled for this system, else the PATH's.
// In an untrusted workspace only the bundled program runs: a workspace must
// not name a program for VS Code to start.
function findProgram(context: vscode.ExtensionContext): Program | string {
  const trusted = vscode.workspace.isTrusted;
  const configured = trusted ? vscode.workspace.getConfiguration("kovrel").get<string>("path", "") : "";
  if (configured) {
    return isFile(configured)
      ? { file: configured, from: "kovrel.path" }
      : `kovrel.path names ${configured}, which is not a file. Set it to the kovrel-format program, or clear it to use the one bundled with the extension.`;
  }
  const bundled = context.asAbsolutePath(path.join("bin", `${process.platform}-${process.arch}`, programName()));
  if (isFile(bundled)) return { file: bundled, from: "bundled with the extension" };
  if (!trusted) {
    return "kovrel-format is not bundled for this system, and in an untrusted workspace no other program is started. Trust the workspace, or install the extension's package for your system.";
  }
  const found = onPath();
  if (found) return { file: found, from: "the PATH" };
  return "kovrel-format was not found: it is not bundled for this system and not on the PATH. Install Kovrel, or set kovrel.path to the program.";
}

function versionOf(file: string): Promise<string> {
  return new Promise((resolve) => {
    execFile(file, ["--version"], { timeout: 10000 }, (error, stdout) => {
      resolve(error ? "" : stdout.split("\n")[0].trim());
    });
  });
}

async function start(context: vscode.ExtensionContext): Promise<void> {
  const program = findProgram(context);
  if (typeof program === "string") {
    output.appendLine(program);
    const choice = await vscode.window.showErrorMessage(`Kovrel: ${program}`, "Open Settings");
    if (choice) vscode.commands.executeCommand("workbench.action.openSettings", "kovrel.path");
    return;
  }
  const version = await versionOf(program.file);
  output.appendLine(`kovrel-format: ${program.file} (${program.from}): ${version || "no version given"}`);
  // "kovrel-format 3.2 ..." against the extension's 3.2.0.
  const ours = String(context.extension.packageJSON.version ?? "").split(".").slice(0, 2).join(".");
  const theirs = /^kovrel-format (\d+\.\d+)/.exec(version)?.[1];
  if (theirs !== ours) {
    vscode.window.showWarningMessage(
      `Kovrel: ${program.file} is kovrel-format ${theirs ?? "of an unknown version"}, not ${ours} as the extension; ` +
        "formatting may differ from the command line's. Install the matching Kovrel, or clear kovrel.path to use the bundled program."
    );
  }

  const args = ["--lsp"];
  const style = vscode.workspace.getConfiguration("kovrel").get<string>("style", "");
  if (style === "kovrel" || style === "classic") args.push(`--style=${style}`);
  const server: ServerOptions = { command: program.file, args, transport: TransportKind.stdio };
  const options: LanguageClientOptions = {
    documentSelector: LANGUAGES.flatMap((language) => [
      { language, scheme: "file" },
      { language, scheme: "untitled" },
    ]),
    outputChannel: output,
  };
  client = new LanguageClient("kovrel", "Kovrel", server, options);
  try {
    await client.start();
  } catch (error) {
    const message = error instanceof Error ? error.message : String(error);
    output.appendLine(`kovrel-format --lsp did not start: ${message}`);
    vscode.window.showErrorMessage(`Kovrel: ${program.file} did not start as a language server: ${message}`);
  }
}

async function stop(): Promise<void> {
  const running = client;
  client = undefined;
  if (running) await running.stop().catch(() => undefined);
}

// Where another formatter is registered for a language too and none is
// chosen, VS Code formats nothing: this chooses Kovrel in the user's
// settings, for every language id Kovrel serves.
async function useAsDefaultFormatter(): Promise<void> {
  for (const language of LANGUAGES) {
    await vscode.workspace
      .getConfiguration("", { languageId: language })
      .update("editor.defaultFormatter", EXTENSION_ID, vscode.ConfigurationTarget.Global, true);
  }
  vscode.window.showInformationMessage(
    `Kovrel is now the default formatter for ${LANGUAGES.join(", ")} (in your user settings).`
  );
}

export async function activate(context: vscode.ExtensionContext): Promise<void> {
  output = vscode.window.createOutputChannel("Kovrel", { log: true });
  context.subscriptions.push(
    output,
    vscode.commands.registerCommand("kovrel.useAsDefaultFormatter", useAsDefaultFormatter),
    vscode.commands.registerCommand("kovrel.restartServer", async () => {
      await stop();
      await start(context);
    }),
    vscode.workspace.onDidChangeConfiguration(async (event) => {
      if (event.affectsConfiguration("kovrel.path") || event.affectsConfiguration("kovrel.style")) {
        await stop();
        await start(context);
      }
    }),
    vscode.workspace.onDidGrantWorkspaceTrust(async () => {
      await stop();
      await start(context);
    })
  );
  await start(context);
}

export function deactivate(): Promise<void> {
  return stop();
}
