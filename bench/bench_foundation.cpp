// Raw file reading through CFileIO against plain fread (the baseline other file benches
// can quote), and the path file's write, read and inversion at the aligner's maximum of
// 12000 frames.
#include "datafiles/PathFile.h"
#include "foundation/FileIO.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A scratch folder with one file of nBytes, removed when the benchmark ends.
class CScratchFile {
public:
    explicit CScratchFile(std::size_t nBytes)
    {
        // The file ends up nBytes rounded up to a whole number of 64 KiB blocks, since the write
        // loop only checks the count before each block; for kFileBytes that is exactly 1024
        // blocks. If fopen fails, nothing is written and the benchmarks read a file that does not
        // exist.
        m_Folder = CDiskPath::MakeTemporaryDirectory();
        m_Name = CFileName(m_Folder, "raw.bin");
        FILE* f = std::fopen(m_Name.GetFullPath().c_str(), "wb");
        std::vector<unsigned char> block(1 << 16);
        for (std::size_t i = 0; i < block.size(); ++i)
            block[i] = static_cast<unsigned char>(i * 31);
        for (std::size_t n = 0; f && n < nBytes; n += block.size())
            std::fwrite(block.data(), 1, block.size(), f);
        if (f)
            std::fclose(f);
    }
    ~CScratchFile()
    {
        // The error_code overload of remove_all reports failure through ec instead of throwing, so
        // a leftover folder cannot raise an exception out of the destructor.
        std::error_code ec;
        std::filesystem::remove_all(m_Folder.GetFullPathString(), ec);
    }
    const CFileName& Name() const { return m_Name; }

private:
    CDiskPath m_Folder;
    CFileName m_Name;
};

// 64 MiB (67108864 bytes), read in 64 KiB blocks, so one pass takes 1024 full reads.
const std::size_t kFileBytes = 64u << 20;
const std::size_t kBlockBytes = 1u << 16;

void BM_ReadFileIO(benchmark::State& state)
{
    CScratchFile file(kFileBytes);
    std::vector<unsigned char> buffer(kBlockBytes);
    for (auto _ : state) {
        // A new CFileIO is opened on each iteration, so every pass reads from the start of the
        // file and includes the cost of opening it.
        CFileIO io;
        io.Open(&file.Name(), false, false);
        unsigned long nTotal = 0, nRead = 0;
        // The loop stops at the first Read that returns 0.
        while ((nRead = io.Read(buffer.size(), buffer.data())) > 0)
            nTotal += nRead;
        benchmark::DoNotOptimize(nTotal);
    }
    // The byte count uses kFileBytes and not nTotal, so it assumes every pass read the whole file.
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_ReadFileIO)->Unit(benchmark::kMillisecond);

void BM_ReadPlainFread(benchmark::State& state)
{
    CScratchFile file(kFileBytes);
    std::vector<unsigned char> buffer(kBlockBytes);
    for (auto _ : state) {
        FILE* f = std::fopen(file.Name().GetFullPath().c_str(), "rb");
        std::size_t nTotal = 0, nRead = 0;
        // fread returns 0 at end of file, which ends the loop; f is not checked for null before
        // use.
        while ((nRead = std::fread(buffer.data(), 1, buffer.size(), f)) > 0)
            nTotal += nRead;
        std::fclose(f);
        benchmark::DoNotOptimize(nTotal);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                            static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_ReadPlainFread)->Unit(benchmark::kMillisecond);

// 12000 entries written one at a time (as a path is saved), then read back in chunks.
void BM_PathFileWriteRead(benchmark::State& state)
{
    std::vector<int> chunk(1000);
    for (auto _ : state) {
        // The path is rebuilt on each iteration, so every pass writes its 12000 entries into a new
        // CPathFile.
        CPathFile path(12000);
        path.OpenReadWrite(nullptr, 4);
        for (int g = 0; g < 12000; ++g) {
            // Each value repeats twice: g = 0 and 1 give 1, g = 2 and 3 give 2, and so on up to
            // 6000.
            int v = g / 2 + 1;
            path.Write(-1, 1, &v);
        }
        long nSum = 0;
        // Twelve reads of 1000 entries; summing the last entry of each chunk (500 for the first)
        // gives DoNotOptimize a value that depends on every read.
        for (int first = 0; first < 12000; first += 1000) {
            path.Read(first, 1000, chunk.data());
            nSum += chunk[999];
        }
        benchmark::DoNotOptimize(nSum);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 12000);
}
BENCHMARK(BM_PathFileWriteRead)->Unit(benchmark::kMicrosecond);

void BM_PathFileInverse(benchmark::State& state)
{
    // The path is built once, outside the timed loop, so only GetInversePathFile is measured.
    CPathFile path(12000);
    path.OpenReadWrite(nullptr, 4);
    for (int g = 0; g < 12000; ++g) {
        // For example, g = 0, 1, 2, 3 give 1, 1, 2, 3; g = 11999 gives 9000, so 12000 entries span
        // 9000 values.
        int v = (g * 3) / 4 + 1; // a steady compression
        path.Write(-1, 1, &v);
    }
    for (auto _ : state) {
        std::unique_ptr<CPathFile> pInverse = CPathFile::GetInversePathFile(&path);
        benchmark::DoNotOptimize(pInverse.get());
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 12000);
}
BENCHMARK(BM_PathFileInverse)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
