#pragma once

// What the window does, written once for every front end: its texts in the
// system's language, the run, the recover, the refusal and the status line
// with its timer. No toolkit: a view draws the controls and forwards their
// events (the Qt one on Linux, a Win32 one on Windows).

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "kovrel/formatter.h"
#include "kovrel/text.h"

namespace kovrel {

// The clipboard and the locale, as the window's behaviour needs them.
class WindowSystem {
 public:
  virtual ~WindowSystem() = default;
  // The clipboard's Unicode text (empty when it holds none), or nothing when
  // the clipboard cannot be read.
  virtual std::optional<Text> ReadClipboard() = 0;
  // Whether the clipboard holds data (an image, files) but no text: a run
  // must not replace what the user copied with a formatted empty script.
  virtual bool ClipboardHoldsOnlyOtherData() = 0;
  // Replaces the clipboard's content; false when it cannot be written.
  virtual bool WriteClipboard(const Text& text) = 0;
  // The English name of the language of the system's default locale.
  virtual Text SystemLanguageName() = 0;
};

// The window's texts in one language. The tooltips (hints) are four lines
// separated by CR: a sentence, an example, a word, an example.
struct WindowTexts {
  Text runCaption;
  Text working;
  Text done;
  Text restored;
  Text readFailed;
  Text writeFailed;
  Text refused;  // %1 is the line
  Text nothing;
  Text tooLarge;  // the output would pass its bound
  Text spacesCaption;
  Text spacesHint;
  Text bracketsCaption;
  Text bracketsHint;
  Text commaCaption;
  Text commaHint;
  Text recoverCaption;
};

class WindowModel {
 public:
  // The texts are German where the system's language is, English otherwise.
  explicit WindowModel(WindowSystem& system);

  static constexpr TextView kCredit = u"Coded by Morvane";

  const WindowTexts& Texts() const { return texts_; }
  // What the status line shows.
  const Text& Status() const { return status_; }
  // Every text the status line can show (a refusal with a six-digit line).
  std::vector<Text> StatusTexts() const;
  bool RecoverEnabled() const { return lastInput_.has_value(); }

  // What a view does after a run or a recover besides showing Status().
  struct After {
    bool progressToZero = false;  // nothing went out: the bar does not stand full
    bool startTimer = false;      // the credit comes back in two seconds
    bool formatted = false;       // the output went out
  };
  // The run button: the clipboard's text formatted and checked, and put back
  // where the check finds nothing; the text taken is kept for Recover.
  After Run(const FormatOptions& options, TextView apostrophe, ProgressSink* progress);
  // The last text taken, its lines joined by CR LF (breaks inside strings
  // kept), back on the clipboard.
  After Recover();
  // The status timer fired: "Done!" and the recover message give way to
  // the credit; anything else stays.
  void TimerFired();
  // The nine lines of the info box, joined by CR LF.
  static Text InfoText(TextView version);

  // A test seam: called with the formatted UTF-8 before the check.
  std::function<void(std::string&)> afterFormat;

 private:
  WindowSystem& system_;
  WindowTexts texts_;
  Text status_{kCredit};
  // The bytes (WTF-8) of the last input that went out formatted.
  std::optional<std::string> lastInput_;
};

}  // namespace kovrel
