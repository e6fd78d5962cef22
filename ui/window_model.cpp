#include "window_model.h"

#include <iterator>

#include "kovrel/utf8.h"

namespace kovrel {

namespace {

const WindowTexts& GermanTexts() {
  static const WindowTexts texts = {
      u"Einfügen + Einrücken + Kopieren",
      u"Arbeite...",
      u"Fertig!",
      u"Alter Code ist in der Zwischenablage!",
      u"Zwischenablage nicht lesbar, bitte erneut versuchen",
      u"Zwischenablage nicht beschreibbar, bitte erneut versuchen",
      u"Nicht kopiert: Code in Zeile %1 würde sich ändern",
      u"Nichts zu formatieren",
      u"Nicht kopiert: Ergebnis wäre zu groß",
      u"Leerzeichen formatieren",
      u"Diese Option ändert\rset x=   5+3    *(a*B)\rin\rset x = 5 + 3 * (a * B)",
      u"Inklusive Klammern",
      u"Diese Option ändert\rset a = b * (c + (d / e))\rin\rset a = b * ( c + ( d / e ) )",
      u"Inklusive Kommata",
      u"Diese Option ändert\rcall abc( a,b,c,d,e )\rin\rcall abc( a, b, c, d, e )",
      u"Original Code wieder- herstellen",
  };
  return texts;
}

const WindowTexts& EnglishTexts() {
  static const WindowTexts texts = {
      u"Paste + Align + Copy",
      u"Working...",
      u"Done!",
      u"Recovered old code to clipboard",
      u"Could not read the clipboard, please try again",
      u"Could not write the clipboard, please try again",
      u"Not copied: the code at line %1 would change",
      u"Nothing to format",
      u"Not copied: the result would be too large",
      u"Format Spaces",
      u"This option changes\rset x=   5+3    *(a*B)\rto\rset x = 5 + 3 * (a * B)",
      u"Include Brackets",
      u"This option changes\rset a = b * (c + (d / e))\rto\rset a = b * ( c + ( d / e ) )",
      u"Include Comma",
      u"This option changes\rcall abc( a,b,c,d,e )\rto\rcall abc( a, b, c, d, e )",
      u"Recover Original Code",
  };
  return texts;
}

Text Refused(const Text& pattern, size_t line) {
  Text text = pattern;
  const size_t at = text.find(u"%1");
  const std::string number = std::to_string(line);
  if (at != Text::npos) text.replace(at, 2, Text(number.begin(), number.end()));
  return text;
}

}  // namespace

WindowModel::WindowModel(WindowSystem& system)
    : system_(system),
      texts_(system.SystemLanguageName() == u"German" ? GermanTexts() : EnglishTexts()) {}

std::vector<Text> WindowModel::StatusTexts() const {
  return {Text(kCredit),
          texts_.working,
          texts_.done,
          texts_.restored,
          texts_.readFailed,
          texts_.writeFailed,
          Refused(texts_.refused, 999999),
          texts_.nothing,
          texts_.tooLarge};
}

WindowModel::After WindowModel::Run(const FormatOptions& options, TextView apostrophe,
                                    ProgressSink* progress) {
  const std::optional<Text> input = system_.ReadClipboard();
  if (!input) {
    status_ = texts_.readFailed;
    return {};
  }
  // An image or files on the clipboard are the user's: they stay.
  if (input->empty() && system_.ClipboardHoldsOnlyOtherData()) {
    status_ = texts_.nothing;
    return {};
  }
  // The text up to a NUL, as UTF-8 once; an unpaired surrogate keeps its
  // three bytes and comes back as it was.
  std::string bytes;
  AppendWtf8(TextView(*input).substr(0, input->find(u'\0')), bytes);
  RunSettings settings;
  settings.options = options;
  settings.apostrophe.assign(apostrophe);
  const FormatResult result = Format(bytes, settings, {progress, afterFormat});
  // The check compares the output with the input; when it finds a change,
  // the clipboard keeps the user's text, and the recover text stays.
  if (result.change) {
    status_ = Refused(texts_.refused, result.change->line);
    return {.progressToZero = true};
  }
  // Blocks nested hundreds deep would indent it past any script's size.
  if (result.tooLarge) {
    status_ = texts_.tooLarge;
    return {.progressToZero = true};
  }
  Text output;
  size_t size = 0;
  for (const std::string& piece : result.output) size += piece.size();
  output.reserve(size);
  for (const std::string& piece : result.output) AppendValidUtf8(piece, output);
  if (!system_.WriteClipboard(output)) {
    status_ = texts_.writeFailed;
    return {};
  }
  lastInput_ = std::move(bytes);
  status_ = texts_.done;
  return {.startTimer = true, .formatted = true};
}

WindowModel::After WindowModel::Recover() {
  Text text;
  if (lastInput_) AppendValidUtf8(RejoinedLines(*lastInput_), text);
  if (!system_.WriteClipboard(text)) {
    status_ = texts_.writeFailed;
    return {};
  }
  status_ = texts_.restored;
  return {.startTimer = true};
}

void WindowModel::TimerFired() {
  if (status_ == texts_.done || status_ == texts_.restored) status_ = kCredit;
}

Text WindowModel::InfoText(TextView version) {
  const Text lines[] = {u"Kovrel  v" + Text(version),
                        u"by Morvane",
                        u"",
                        u"Supports:",
                        u"   vJass Syntax",
                        u"   Zinc Syntax",
                        u"",
                        u"",
                        u"Found bugs? Contact me at " + Text(SiteAddress)};
  Text text = lines[0];
  for (size_t i = 1; i < std::size(lines); ++i) text += u"\r\n" + lines[i];
  return text;
}

}  // namespace kovrel
