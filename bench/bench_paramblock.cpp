// Parameter blocks: saving and loading a binary session and a plain block of many small
// nested blocks (the shape of a colour scheme, scaled up), against copying the same bytes,
// the floor any loader stands on.
#include "paramblock/ParameterBlock.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// nComps blocks shaped like a colour scheme's "Comp": about 130 bytes each in a session.
void SchemeLike(int nComps, CParameterBlock* pRoot)
{
    pRoot->SetName("Comps");
    for (int i = 0; i < nComps; ++i) {
        // Both blocks are declared inside the loop, so each Comp starts from empty blocks.
        CParameterBlock comp, code;
        comp.AddParameter("Type", int32_t(1));
        code.AddParameter("Mod", int32_t(0));
        code.AddParameter("CompID", int32_t(i));
        // The nested "Code" block is added after its two fields are set, before the colour values.
        comp.AddParameter("Code", code);
        // R grows with i and passes 1.0 past i = 255; for example, i = 510 gives 2.0.
        comp.AddParameter("R", i / 255.0);
        comp.AddParameter("G", 0.5);
        comp.AddParameter("B", 0.25);
        comp.AddParameter("A", 1.0);
        comp.AddParameter("Name", "Graph Area");
        comp.AddParameter("Edit", true);
        pRoot->AddParameter("Comp", comp);
    }
}

const int kComps = 10000;
// The accepted header name "Bench" matches the name passed to SaveBinarySessionToMemory in these
// benchmarks.
const std::vector<CBinaryHeader> kAccepted = {{"Bench", false}};

void BM_CopyBytes(benchmark::State& state)
{
    CParameterBlock root;
    SchemeLike(kComps, &root);
    std::vector<unsigned char> data, copy;
    // The session is saved once outside the loop, and copy is sized beforehand, so the timed loop
    // holds only the memcpy.
    root.SaveBinarySessionToMemory("Bench", &data);
    copy.resize(data.size());
    for (auto _ : state) {
        std::memcpy(copy.data(), data.data(), data.size());
        // ClobberMemory makes the copied bytes count as used, so the memcpy is not optimised away.
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_CopyBytes);

void BM_SaveSession(benchmark::State& state)
{
    CParameterBlock root;
    SchemeLike(kComps, &root);
    std::vector<unsigned char> data;
    for (auto _ : state)
        benchmark::DoNotOptimize(root.SaveBinarySessionToMemory("Bench", &data));
    // data.size() here is the size left by the last save in the loop.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_SaveSession)->Unit(benchmark::kMillisecond);

void BM_LoadSession(benchmark::State& state)
{
    CParameterBlock root;
    SchemeLike(kComps, &root);
    std::vector<unsigned char> data;
    root.SaveBinarySessionToMemory("Bench", &data);
    for (auto _ : state) {
        // A new block is used for each load, so every pass parses into an empty CParameterBlock.
        CParameterBlock loaded;
        benchmark::DoNotOptimize(
            loaded.LoadBinarySessionFromMemory(&kAccepted, data.data(), data.size(), nullptr));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_LoadSession)->Unit(benchmark::kMillisecond);

void BM_LoadPlainBlock(benchmark::State& state)
{
    CParameterBlock root;
    SchemeLike(kComps, &root);
    unsigned long nSize = 0;
    // CreateBlock fills nSize with the length of the returned bytes, which is also the byte count
    // reported per iteration.
    std::unique_ptr<unsigned char[]> pBytes = root.CreateBlock(&nSize);
    for (auto _ : state) {
        CParameterBlock loaded;
        benchmark::DoNotOptimize(loaded.LoadBlock(nullptr, nSize, pBytes.get()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * nSize));
}
BENCHMARK(BM_LoadPlainBlock)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
