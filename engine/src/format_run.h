#pragma once

// What a single pass and the parts of a large script share: the sink that
// writes UTF-8, the progress, and reading a run's findings and check.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "buffers.h"
#include "kovrel/formatter.h"
#include "line_formatter.h"
#include "script_check.h"

namespace kovrel {

// Raised by a sink whose output grows past its bound.
struct OutputTooLarge {};

// The most output a run writes for input of this many bytes: 16 times as
// much and 1 MB. Only indentation grows a text, and only blocks nested
// hundreds deep (or opened and never closed) grow it past that.
inline size_t OutputBound(size_t inputBytes) { return 16 * inputBytes + (size_t{1} << 20); }

// Writes lines as UTF-8 (an unpaired surrogate as its three bytes), and
// raises OutputTooLarge once it has written more than limit bytes.
class Utf8Sink : public LineSink {
 public:
  Utf8Sink(std::string& out, LineBreak usual, size_t limit = SIZE_MAX);
  void Line(TextView line, LineBreak brk) override;
  void Done() override;
  void NextLineMoves() override {
    if (recordMoves_) moving_.push_back(out_.size() + staged_);
  }
  // More input comes: the bound grows with it.
  void Allow(size_t inputBytes) { limit_ += 16 * inputBytes; }
  // Where the lines that move with the level begin in the output, kept
  // from now on.
  void RecordMoves() { recordMoves_ = true; }
  const std::vector<size_t>& moving() const { return moving_; }
  size_t written() const { return written_; }

 private:
  size_t limit_;
  size_t written_ = 0;
  // Lines are gathered here and written to the output a block at a time:
  // a string grown line by line fills each line's room with zeros first.
  static constexpr size_t kStage = 64 << 10;
  std::unique_ptr<char[]> stage_ = UnwrittenArray<char>(kStage);
  size_t staged_ = 0;
  std::string& out_;
  std::string usual_;
  std::string kept_[5];
  bool recordMoves_ = false;
  std::vector<size_t> moving_;
};

// Counts the bytes formatted, on any thread, and reports each new whole
// percent of them on the thread that made it (the caller's, which owns the
// sink). An empty text reports nothing.
class Progress {
 public:
  Progress(ProgressSink* sink, size_t total) : sink_(sink), total_(total) {}
  void Passed(size_t bytes) {
    if (sink_ == nullptr) return;
    const size_t done = done_.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    if (std::this_thread::get_id() == owner_) Report(static_cast<int>(done * 100 / total_));
  }
  void End() {
    if (sink_ != nullptr && total_ > 0) Report(100);
  }

 private:
  void Report(int percent) {
    if (percent == reported_) return;
    reported_ = percent;
    sink_->Report(percent);
  }

  ProgressSink* sink_;
  size_t total_;
  std::atomic<size_t> done_ = 0;
  std::thread::id owner_ = std::this_thread::get_id();
  int reported_ = -1;
};

// The bytes a line and its break take: from its start to the next line's.
inline size_t TakenBytes(size_t start, size_t end, LineBreak brk) {
  return end - start + (brk == LineBreak::CrLf ? 2 : (brk == LineBreak::Usual ? 0 : 1));
}

// The findings of formatters that followed a script one after another,
// each from where the one before it stopped.
std::vector<Finding> FindingsOf(const std::vector<const LineFormatter*>& formatters);

Signature SignatureOf(const RunSettings& settings);

}  // namespace kovrel
