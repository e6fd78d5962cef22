// The page's texts in English and German, as the window has them. {n},
// {line}, {column} and {time} are filled in.
//
// A classic script (it sets globalThis.KovrelStrings), as the page's others.
(function (global) {
  "use strict";

  const STRINGS = {
    en: {
      lang: "en",
      title: "Kovrel: format JASS, vJass and Zinc in the browser",
      tagline:
        "Paste a script or drop a file, press Format, copy the result. Everything happens on this page: nothing is sent anywhere.",
      style: "Style",
      styleKovrel: "kovrel (the house style)",
      styleClassic: "classic (the window's rules, with signature)",
      spaces: "Format Spaces",
      spacesHint: "This option changes\nset x=   5+3    *(a*B)\nto\nset x = 5 + 3 * (a * B)",
      brackets: "Include Brackets",
      bracketsHint: "This option changes\nset a = b * (c + (d / e))\nto\nset a = b * ( c + ( d / e ) )",
      comma: "Include Comma",
      commaHint: "This option changes\ncall abc( a,b,c,d,e )\nto\ncall abc( a, b, c, d, e )",
      indent: "Indentation",
      indentAuto: "as the style has it",
      indentTab: "a tab",
      indentSpaces: "{n} spaces",
      language: "Language",
      languageAuto: "by the code",
      run: "Format",
      clipboard: "Paste + Align + Copy",
      clipboardHint: "As the window does: the clipboard's script in, its formatting back on the clipboard",
      clipboardRead: "Could not read the clipboard: allow it, or paste the script into the text area",
      open: "Open a file…",
      input: "Script",
      inputHint: "Paste a script here, or drop a file on it",
      output: "Result",
      copy: "Copy",
      copied: "Copied!",
      copyFailed: "Could not write the clipboard: select the result and copy it",
      download: "Download",
      changes: "Changes",
      noChanges: "Nothing to change.",
      moreChanges: "… and {n} more lines (download the result to see them all).",
      findings: "What formatting cannot mend",
      findingLine: "Line {line}",
      loading: "Loading the formatter…",
      ready: "Ready: paste a script, or drop a file, and press Format.",
      loadFailed: "The formatter could not be loaded: this browser has no WebAssembly, or the page is incomplete.",
      working: "Working...",
      done: "Done in {time}: {n} lines changed.",
      unchanged: "Done in {time}: nothing to change.",
      nothing: "Nothing to format",
      notUtf8: "This file is not UTF-8. Pick the encoding it was saved in; the result is UTF-8.",
      encoding: "Encoding",
      decode: "Read it",
      fileRead: "{name}: {n} lines read.",
      refused: {
        invalid: "Not formatted: the text is not UTF-8 at line {line}, column {column}.",
        nul: "Not formatted: the text holds a NUL character at line {line}, column {column}.",
        tooLarge:
          "Not formatted: the result would be too large (its blocks are nested hundreds deep, or opened and never closed).",
        change: "Not formatted: the code at line {line} would change. This is a bug in Kovrel; please report it.",
        crComment:
          'Not formatted: line {line} holds a "//" comment with a CR in it, which CR line ends would end.',
        outOfMemory: "Not formatted: not enough memory.",
        failed: "Not formatted: the formatter stopped. This is a bug in Kovrel; please report it.",
      },
    },
    de: {
      lang: "de",
      title: "Kovrel: JASS, vJass und Zinc im Browser formatieren",
      tagline:
        "Skript einfügen oder Datei ablegen, Formatieren drücken, Ergebnis kopieren. Alles geschieht auf dieser Seite: nichts wird verschickt.",
      style: "Stil",
      styleKovrel: "kovrel (der Hausstil)",
      styleClassic: "classic (die Regeln des Fensters, mit Signatur)",
      spaces: "Leerzeichen formatieren",
      spacesHint: "Diese Option ändert\nset x=   5+3    *(a*B)\nin\nset x = 5 + 3 * (a * B)",
      brackets: "Inklusive Klammern",
      bracketsHint: "Diese Option ändert\nset a = b * (c + (d / e))\nin\nset a = b * ( c + ( d / e ) )",
      comma: "Inklusive Kommata",
      commaHint: "Diese Option ändert\ncall abc( a,b,c,d,e )\nin\ncall abc( a, b, c, d, e )",
      indent: "Einrückung",
      indentAuto: "wie der Stil sie hat",
      indentTab: "ein Tab",
      indentSpaces: "{n} Leerzeichen",
      language: "Sprache",
      languageAuto: "nach dem Code",
      run: "Formatieren",
      clipboard: "Einfügen + Einrücken + Kopieren",
      clipboardHint: "Wie das Fenster: das Skript aus der Zwischenablage hinein, formatiert zurück in die Zwischenablage",
      clipboardRead: "Zwischenablage nicht lesbar: bitte erlauben oder das Skript in das Textfeld einfügen",
      open: "Datei öffnen…",
      input: "Skript",
      inputHint: "Skript hier einfügen oder eine Datei darauf ablegen",
      output: "Ergebnis",
      copy: "Kopieren",
      copied: "Kopiert!",
      copyFailed: "Zwischenablage nicht beschreibbar: Ergebnis markieren und kopieren",
      download: "Herunterladen",
      changes: "Änderungen",
      noChanges: "Nichts zu ändern.",
      moreChanges: "… und {n} weitere Zeilen (das Ergebnis herunterladen, um alle zu sehen).",
      findings: "Was Formatieren nicht beheben kann",
      findingLine: "Zeile {line}",
      loading: "Formatierer wird geladen…",
      ready: "Bereit: Skript einfügen oder Datei ablegen, dann Formatieren drücken.",
      loadFailed:
        "Der Formatierer konnte nicht geladen werden: dieser Browser hat kein WebAssembly, oder die Seite ist unvollständig.",
      working: "Arbeite...",
      done: "Fertig in {time}: {n} Zeilen geändert.",
      unchanged: "Fertig in {time}: nichts zu ändern.",
      nothing: "Nichts zu formatieren",
      notUtf8:
        "Diese Datei ist nicht UTF-8. Bitte die Kodierung wählen, in der sie gespeichert wurde; das Ergebnis ist UTF-8.",
      encoding: "Kodierung",
      decode: "Lesen",
      fileRead: "{name}: {n} Zeilen gelesen.",
      refused: {
        invalid: "Nicht formatiert: der Text ist in Zeile {line}, Spalte {column} nicht UTF-8.",
        nul: "Nicht formatiert: der Text enthält in Zeile {line}, Spalte {column} ein NUL-Zeichen.",
        tooLarge:
          "Nicht formatiert: Ergebnis wäre zu groß (Blöcke hunderte Ebenen tief verschachtelt oder nie geschlossen).",
        change: "Nicht formatiert: Code in Zeile {line} würde sich ändern. Das ist ein Fehler in Kovrel; bitte melden.",
        crComment:
          'Nicht formatiert: Zeile {line} enthält einen "//"-Kommentar mit einem CR, den CR-Zeilenenden beenden würden.',
        outOfMemory: "Nicht formatiert: nicht genug Speicher.",
        failed: "Nicht formatiert: der Formatierer ist stehen geblieben. Das ist ein Fehler in Kovrel; bitte melden.",
      },
    },
  };

  function fill(text, values) {
    return text.replace(/\{(\w+)\}/g, (whole, name) => (name in values ? String(values[name]) : whole));
  }

  // German where the browser's first language is, English otherwise.
  function browserLanguage(languages) {
    return (languages?.[0] ?? "").toLowerCase().startsWith("de") ? "de" : "en";
  }

  global.KovrelStrings = { STRINGS, fill, browserLanguage };
})(globalThis);
