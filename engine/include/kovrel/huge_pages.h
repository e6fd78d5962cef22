#pragma once

#include <cstddef>

namespace kovrel {

// Where the system offers them, backs the whole 2 MiB pages of a large
// buffer with huge pages: a map script's buffers are written page by page
// into fresh memory, and each small page costs a fault. Buffers under 4 MiB
// are left as they are. The one place that asks the system for them.
void AdviseHugePages(const void* data, size_t bytes);

}  // namespace kovrel
