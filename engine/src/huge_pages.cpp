/*
 * Asks Linux to back a large buffer with huge pages, and does nothing where that advice is
 * unavailable.
 */
#include <cstdint>

#include "kovrel/huge_pages.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kovrel {

void AdviseHugePages(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = 2 << 20;
  if (bytes < 2 * kHuge) return;
  const auto at = reinterpret_cast<uintptr_t>(data);
  // Start rounds up and end down to 2 MiB, so neighbouring memory is never advised.
  const uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (at + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

}  // namespace kovrel
