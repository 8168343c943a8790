// A signal during a run stops it cleanly: no temporary files, no partial or half-committed
// outputs, no folder made for them, and the exit code 128 + the signal. Where the signal
// lands depends on the machine's speed, so every run is checked for what must hold
// wherever it lands.
#include "CommandFixture.h"

#include <chrono>
#include <csignal>
#include <fstream>
#include <thread>
#include <unistd.h>

using namespace mirrin_test;

namespace {

class Interrupt : public CCommandTest {
protected:
    // Starts the tool, sends nSignal after nDelayMs, and returns its exit code (128 + the
    // signal when the signal ended it before its handlers were in place).
    int RunAndSignal(const std::vector<std::string>& args, int nSignal, int nDelayMs)
    {
        const pid_t pid = fork();
        if (pid == 0) {
            freopen("/dev/null", "w", stdout);
            freopen("/dev/null", "w", stderr);
            std::vector<char*> argv;
            argv.push_back(const_cast<char*>(MIRRIN_EXE));
            for (const std::string& a : args)
                argv.push_back(const_cast<char*>(a.c_str()));
            argv.push_back(nullptr);
            execv(MIRRIN_EXE, argv.data());
            _exit(127);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(nDelayMs));
        kill(pid, nSignal);
        int nStatus = 0;
        waitpid(pid, &nStatus, 0);
        return WIFEXITED(nStatus) ? WEXITSTATUS(nStatus) : 128 + WTERMSIG(nStatus);
    }
};

} // namespace

TEST_F(Interrupt, AlignStopsCleanlyWhereverTheSignalLands)
{
    const std::string strGuide = WriteSpeech("guide.wav", 20.0, 1, 21);
    const std::string strDub = WriteSpeech("take.wav", 21.0, 2, 21);
    const std::string strOut = Out() + "/made/here";
    const struct {
        int nSignal;
        int nDelayMs;
    } cases[] = {{SIGTERM, 30}, {SIGINT, 150}, {SIGHUP, 400}};
    int nStopped = 0;
    for (const auto& c : cases) {
        const int nExit =
            RunAndSignal({"align", strGuide, strDub, "--out", strOut, "--quiet", "--overwrite"},
                         c.nSignal, c.nDelayMs);
        EXPECT_EQ(0u, TemporaryFileCount()) << c.nDelayMs;
        if (nExit == 0) {
            // Finished first: the whole result and nothing else.
            EXPECT_TRUE(std::filesystem::exists(strOut + "/take.aligned.wav"));
            EXPECT_EQ(1, std::distance(std::filesystem::directory_iterator(strOut),
                                       std::filesystem::directory_iterator()));
            std::filesystem::remove_all(Out());
            continue;
        }
        ++nStopped;
        EXPECT_EQ(128 + c.nSignal, nExit) << c.nDelayMs;
        EXPECT_FALSE(std::filesystem::exists(Out())) << "a folder made for the outputs stays";
    }
    EXPECT_GT(nStopped, 0) << "no run was stopped; the pair is too short for this machine";
}

TEST_F(Interrupt, BatchStopsItsPairsAndLeavesNothing)
{
    WriteSpeech("guide.wav", 15.0, 1, 22);
    WriteSpeech("take.wav", 16.0, 2, 22);
    const std::string strList = (m_root / "in" / "list.csv").string();
    std::ofstream(strList) << "guide.wav,take.wav,a\nguide.wav,take.wav,b\n"
                              "guide.wav,take.wav,c\nguide.wav,take.wav,d\n";
    const int nExit =
        RunAndSignal({"batch", strList, "--out", Out(), "--jobs", "2", "--quiet"}, SIGTERM, 100);
    EXPECT_EQ(128 + SIGTERM, nExit);
    EXPECT_EQ(0u, TemporaryFileCount());
    // A pair that finished before the signal keeps its whole output; nothing else is left,
    // and an output folder that holds nothing goes.
    if (std::filesystem::exists(Out())) {
        size_t nFiles = 0;
        for (const auto& entry : std::filesystem::directory_iterator(Out())) {
            const std::string strName = entry.path().filename().string();
            EXPECT_NE(".", strName.substr(0, 1)) << strName << " is a partial output";
            EXPECT_FALSE(ReadChannels(entry.path().string()).empty()) << strName;
            ++nFiles;
        }
        EXPECT_GT(nFiles, 0u) << "an empty output folder stays";
    }
}
