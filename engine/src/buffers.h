#pragma once

#include <cstdint>
#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kovrel {

// Where the system offers them, backs the whole 2 MiB pages of a large
// buffer with huge pages: a map script's buffers are written page by page,
// and each small page costs a fault.
inline void AdviseHugePages(const void* data, size_t bytes) {
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = 2 << 20;
  if (bytes < 2 * kHuge) return;
  const auto at = reinterpret_cast<uintptr_t>(data);
  const uintptr_t begin = (at + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (at + bytes) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#else
  (void)data;
  (void)bytes;
#endif
}

// Reserves room for the output of an input of the given size: the input
// plus its indentation. Pages reserved but never written cost no memory,
// while growing the buffer would copy it.
inline void ReserveOutput(std::string& buffer, size_t inputSize) {
  buffer.reserve(2 * inputSize + 4096);
  AdviseHugePages(buffer.data(), buffer.capacity());
}

}  // namespace kovrel
