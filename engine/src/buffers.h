#pragma once

#include <string>

#if defined(__linux__)
#include <sys/mman.h>
#endif

namespace kovrel {

// Reserves room for the output of an input of the given size: the input
// plus its indentation. Pages reserved but never written cost no memory,
// while growing the buffer would copy it. Where the system offers them, a
// large buffer is backed by huge pages: a map script's buffers are touched
// page by page, and each small page costs a fault.
inline void ReserveOutput(std::string& buffer, size_t inputSize) {
  buffer.reserve(2 * inputSize + 4096);
#if defined(__linux__) && defined(MADV_HUGEPAGE)
  constexpr uintptr_t kHuge = 2 << 20;
  const auto data = reinterpret_cast<uintptr_t>(buffer.data());
  if (buffer.capacity() < 2 * kHuge) return;
  const uintptr_t begin = (data + kHuge - 1) & ~(kHuge - 1);
  const uintptr_t end = (data + buffer.capacity()) & ~(kHuge - 1);
  if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
#endif
}

}  // namespace kovrel
