#include "finisher.h"

#include "kovrel/formatter.h"

namespace kovrel {

Finisher::Finisher(TextView apostrophe, bool signature, bool passThrough, size_t maxBlankLines)
    : signature_(SignatureLine(apostrophe)),
      download_(DownloadLine()),
      appendSignature_(signature),
      passThrough_(passThrough),
      maxBlankLines_(maxBlankLines) {}

bool Finisher::IsSignature(TextView line) const {
  // Both lines begin with "//": most lines are passed at the first unit.
  const TextView t = TrimLeftView(line);
  if (t.size() < 2 || t[0] != u'/' || t[1] != u'/') return false;
  const TextView comment = TrimRightView(t);
  return EqualsIgnoreCase(comment, signature_) || EqualsIgnoreCase(comment, download_);
}

}  // namespace kovrel
