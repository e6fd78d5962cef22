#include "finisher.h"

#include "kovrel/formatter.h"

namespace kovrel {

Finisher::Finisher(TextView apostrophe, bool signature, bool passThrough)
    : signature_(SignatureLine(apostrophe)),
      download_(DownloadLine()),
      appendSignature_(signature),
      passThrough_(passThrough) {}

bool Finisher::IsSignature(TextView line) const {
  // Both lines begin with "//": most lines are passed at the first unit.
  const TextView t = TrimView(line);
  return t.size() >= 2 && t[0] == u'/' && t[1] == u'/' &&
         (EqualsIgnoreCase(t, signature_) || EqualsIgnoreCase(t, download_));
}

}  // namespace kovrel
