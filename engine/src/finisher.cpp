#include "finisher.h"

#include <algorithm>

#include "kovrel/formatter.h"
#include "unit_ranges.h"

namespace kovrel {

Finisher::Finisher(TextView apostrophe)
    : signature_(SignatureLine(apostrophe)), download_(DownloadLine()) {
  for (const auto& [text, upper] :
       {std::pair{&signature_, &upperSignature_}, std::pair{&download_, &upperDownload_}}) {
    upper->resize(text->size());
    std::transform(text->begin(), text->end(), upper->begin(), UpperUnit);
  }
}

// Every occurrence, ignoring case, first of the signature line and then of
// the download line. No occurrence can span a line break, so removing them
// line by line equals removing them from the joined text.
TextView Finisher::WithoutSignatures(TextView line) {
  // Both lines begin with "//": most lines hold none and are passed at once.
  constexpr UnitRange kSlash[] = {{u'/', u'/'}};
  size_t slash = FindInRanges(line, 0, line.size(), kSlash);
  while (slash + 1 < line.size() && line[slash + 1] != u'/')
    slash = FindInRanges(line, slash + 1, line.size(), kSlash);
  if (slash + 1 >= line.size()) return line;
  const bool signature = FindIgnoreCase(line, upperSignature_) != TextView::npos;
  const bool download = FindIgnoreCase(line, upperDownload_) != TextView::npos;
  if (!signature && !download) return line;
  scratch_ = ReplaceText(line, signature_, u"", true, true);
  scratch_ = ReplaceText(scratch_, download_, u"", true, true);
  // A line that held nothing else is empty now: the blanks left of it could
  // hold a CR that was comment text and would end a line.
  if (IsBlank(scratch_)) return TextView();
  return scratch_;
}

}  // namespace kovrel
