#pragma once

#include <cstdint>
#include <cstring>
#include <memory>

#include "kovrel/text.h"

namespace kovrel {

// The spacing of lines met lately, found by their text. A code line's
// spacing depends on its text alone, and map scripts repeat many of their
// lines (half the code lines of a large map script stand there before).
// Each text has one slot, which the next text of that slot takes over, so
// that looking up costs one hash of the line and one comparison.
class SpacingMemo {
 public:
  // Longer lines are rare and not worth their room.
  static constexpr size_t kLongest = 200;

  // The spacing stored for line; found says whether there is one. same:
  // the spacing is the line itself.
  struct Entry {
    bool found = false;
    bool same = false;
    TextView spaced;
  };

  Entry Find(TextView line) {
    if (line.size() > kLongest || !slots_) return {};
    const Slot& slot = slots_[SlotOf(line)];
    // Compared as bytes: the units' own comparison goes one unit at a time.
    if (slot.lineSize != line.size() || slot.lineSize == 0 ||
        std::memcmp(slot.room.get(), line.data(), line.size() * sizeof(char16_t)) != 0)
      return {};
    if (slot.same) return {true, true, {}};
    return {true, false, TextView(slot.room.get() + slot.lineSize, slot.spacedSize)};
  }

  // Keeps line's spacing (the line itself where same), in place of what
  // its slot held.
  void Store(TextView line, TextView spaced, bool same) {
    if (line.size() > kLongest || line.empty()) return;
    if (!slots_) slots_ = std::make_unique<Slot[]>(kSlots);
    Slot& slot = slots_[SlotOf(line)];
    const size_t size = line.size() + (same ? 0 : spaced.size());
    if (slot.capacity < size) {
      slot.room.reset(new char16_t[size]);
      slot.capacity = size;
    }
    std::memcpy(slot.room.get(), line.data(), line.size() * sizeof(char16_t));
    if (!same)
      std::memcpy(slot.room.get() + line.size(), spaced.data(), spaced.size() * sizeof(char16_t));
    slot.lineSize = line.size();
    slot.spacedSize = same ? 0 : spaced.size();
    slot.same = same;
  }

 private:
  static constexpr size_t kSlots = 1024;

  // The line and its spacing, one after the other.
  struct Slot {
    std::unique_ptr<char16_t[]> room;
    size_t capacity = 0;
    size_t lineSize = 0;  // 0 for none
    size_t spacedSize = 0;
    bool same = false;
  };

  // The length and three samples of eight bytes (the start, the middle and
  // the end), each added and multiplied in: lines that differ only between
  // the samples share a slot, which costs a miss, never a wrong answer.
  static size_t SlotOf(TextView line) {
    const char* bytes = reinterpret_cast<const char*>(line.data());
    const size_t size = line.size() * sizeof(char16_t);
    auto word = [&](size_t at) {
      std::uint64_t value;
      std::memcpy(&value, bytes + at, 8);
      return value;
    };
    std::uint64_t hash = size;
    if (size >= 8) {
      hash = (hash + word(0)) * 0x9E3779B97F4A7C15ULL;
      hash = (hash + word(size / 2 - 4)) * 0x9E3779B97F4A7C15ULL;
      hash = (hash + word(size - 8)) * 0x9E3779B97F4A7C15ULL;
    } else {
      for (size_t at = 0; at < size; ++at)
        hash = (hash << 8) | static_cast<unsigned char>(bytes[at]);
      hash *= 0x9E3779B97F4A7C15ULL;
    }
    return static_cast<size_t>((hash ^ (hash >> 29)) >> 40) % kSlots;
  }

  std::unique_ptr<Slot[]> slots_;  // made at the first line kept
};

}  // namespace kovrel
