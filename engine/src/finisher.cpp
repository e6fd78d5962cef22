#include "finisher.h"

#include "kovrel/formatter.h"

namespace kovrel {

Finisher::Finisher(TextView apostrophe)
    : signature_(SignatureLine(apostrophe)), download_(DownloadLine()) {}

bool Finisher::IsSignature(TextView line) const {
  // Both lines begin with "//": most lines are passed at the first unit.
  const TextView t = TrimView(line);
  return t.size() >= 2 && t[0] == u'/' && t[1] == u'/' &&
         (EqualsIgnoreCase(t, signature_) || EqualsIgnoreCase(t, download_));
}

}  // namespace kovrel
