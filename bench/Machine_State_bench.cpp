// Machine snapshots of the largest machine (1 MB RAM with random contents, a
// full key queue and a long paste waiting): writing the bytes of a snapshot
// and loading them back (checked on a scratch machine, then applied).
#include "Machine.h"
#include "System_Memory.h"
#include "System_Terminal.h"
#include "Virtual_Clock.h"

#include <benchmark/benchmark.h>

#include <random>
#include <string>
#include <vector>

namespace {

struct TBigMachine {
  TBigMachine() {
    machine.memory().setRomSize("32KB");
    machine.memory().setRamSize("1024KB");
    std::mt19937 random(5);
    // Half random (incompressible), half zero, like a machine in use.
    for (uint32_t a = 0; a < 0x80000; ++a) machine.memory().writeByte(a, uint8_t(random()));
    machine.terminal().pasteText(std::string(100 * 1024, 'x'));
  }
  TVirtualClock clock;
  TMachine machine{clock};
};

void BM_SnapshotSave(benchmark::State& state) {
  TBigMachine m;
  size_t bytes = 0;
  for (auto _ : state) {
    std::vector<uint8_t> file = m.machine.snapshot();
    bytes = file.size();
    benchmark::DoNotOptimize(file.data());
  }
  state.counters["file bytes"] = double(bytes);
}
BENCHMARK(BM_SnapshotSave)->Unit(benchmark::kMillisecond);

void BM_SnapshotLoad(benchmark::State& state) {
  TBigMachine m;
  const std::vector<uint8_t> file = m.machine.snapshot();
  for (auto _ : state) benchmark::DoNotOptimize(m.machine.restore(file, "bench"));
}
BENCHMARK(BM_SnapshotLoad)->Unit(benchmark::kMillisecond);

}  // namespace
