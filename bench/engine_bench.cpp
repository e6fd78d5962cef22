// Google Benchmark figures for the engine's passes on realistic input.

#include <benchmark/benchmark.h>

#include "kovrel/formatter.h"
#include "line_normaliser.h"
#include "script_check.h"
#include "script_generator.h"

namespace {

using kovrel::FormatOptions;
using kovrel::Text;

void BM_NormaliseLine(benchmark::State& bench) {
  const Text lines[] = {
      u"set udg_Score[i]=udg_Score[i]+GetUnitState(u,UNIT_STATE_LIFE)*2-1",
      u"if(GetOwningPlayer(GetKillingUnit())!=GetOwningPlayer(GetTriggerUnit()))then",
      u"call DisplayTextToPlayer(Player(0),0,0,\"|cffffcc00Score:|r \"+I2S(x)+\" == done\")",
      u"call SaveInteger(HT,'A00B',-1,x) // it's a+b",
      u"local integer i = 0",
  };
  kovrel::LineNormaliser normaliser(FormatOptions{});
  size_t bytes = 0;
  for (auto _ : bench) {
    for (const Text& line : lines) {
      benchmark::DoNotOptimize(normaliser.ProcessLineGeneral(line));
      bytes += line.size() * 2;
    }
  }
  bench.SetBytesProcessed(static_cast<int64_t>(bytes));
}
BENCHMARK(BM_NormaliseLine);

// The window's run on one core: the passes, the check and the output.
void RunOn(benchmark::State& bench, bool zinc, bool spaces) {
  const std::string input = kovrel::bench::MakeScript(4 << 20, zinc);
  kovrel::RunSettings settings;
  settings.options = FormatOptions{spaces, false, true};
  settings.parts = 1;
  for (auto _ : bench) benchmark::DoNotOptimize(kovrel::Format(input, settings));
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * input.size()));
}

void BM_RunJass(benchmark::State& bench) { RunOn(bench, false, true); }
void BM_RunJassIndentOnly(benchmark::State& bench) { RunOn(bench, false, false); }
void BM_RunZinc(benchmark::State& bench) { RunOn(bench, true, true); }
BENCHMARK(BM_RunJass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunJassIndentOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RunZinc)->Unit(benchmark::kMillisecond);

void BM_LineIndex(benchmark::State& bench) {
  const std::string input = kovrel::bench::MakeScript(4 << 20, false);
  for (auto _ : bench) benchmark::DoNotOptimize(kovrel::LineIndex(input));
  bench.SetBytesProcessed(static_cast<int64_t>(bench.iterations() * input.size()));
}
BENCHMARK(BM_LineIndex)->Unit(benchmark::kMillisecond);

void BM_SafetyCheck(benchmark::State& bench) {
  const std::string input = kovrel::bench::MakeScript(4 << 20, false);
  kovrel::RunSettings settings;
  settings.check = false;
  settings.parts = 1;
  const std::string output = kovrel::Format(input, settings).output.front();
  const kovrel::Signature signature(kovrel::SignatureLine(u"'"), kovrel::DownloadLine(),
                                    settings.lineEnd);
  for (auto _ : bench) {
    if (kovrel::FindDifference(input, output, signature)) bench.SkipWithError("code changed");
  }
  bench.SetBytesProcessed(
      static_cast<int64_t>(bench.iterations() * (input.size() + output.size())));
}
BENCHMARK(BM_SafetyCheck)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
