// Formats one jass document, other.j, its own way: a comment line on top.
const vscode = require("vscode");

exports.activate = (context) => {
  context.subscriptions.push(
    vscode.languages.registerDocumentFormattingEditProvider({ language: "jass", pattern: "**/other.j" }, {
      provideDocumentFormattingEdits: () => [vscode.TextEdit.insert(new vscode.Position(0, 0), "// other\n")],
    })
  );
};
