// mirrin batch: every pair of a list aligned in its own process, failures reported
// without stopping the others.
#include "CommandFixture.h"

#include <fstream>

using namespace mirrin_test;

namespace {

class BatchCommand : public CCommandTest {
protected:
    // m_strCommand is set in the constructor, so it is in place before any test body calls Run.
    BatchCommand() { m_strCommand = "batch"; }

    // Each call overwrites the same list.csv in m_root/in, where the WAVE files the list names
    // also live.
    std::string WriteList(const std::string& strText)
    {
        const std::string strPath = (m_root / "in" / "list.csv").string();
        std::ofstream(strPath) << strText;
        return strPath;
    }
};

} // namespace

TEST_F(BatchCommand, AlignsEveryPairAndReportsTheFailedOne)
{
    WriteSpeech("g1.wav", 1.5, 1, 81);
    WriteSpeech("d1.wav", 1.6, 1, 81);
    WriteSpeech("g2.wav", 1.5, 1, 82);
    WriteSpeech("d2.wav", 1.4, 2, 82);
    // Paths are read from the list's folder; a header line and comments are skipped.
    const std::string strList = WriteList("guide,dub,name\n"
                                          "# takes of scene 4\n"
                                          "g1.wav,d1.wav,first\n"
                                          "\n"
                                          "g2.wav,\"d2.wav\"\n"
                                          "g1.wav,missing.wav\n");
    const RunResult r = Run(Q(strList) + " --out " + Q(Out()) + " --jobs 2 --preset 3 --json");
    // One failed pair makes the whole run exit 1, but the others are still aligned.
    EXPECT_EQ(1, r.nExit) << r.strErr;
    EXPECT_EQ(3, JsonNumber(r.strOut, "pairs"));
    EXPECT_EQ(1, JsonNumber(r.strOut, "failed"));
    EXPECT_TRUE(std::filesystem::exists(Out() + "/first.aligned.wav"));
    EXPECT_EQ(2u, ReadChannels(Out() + "/d2.aligned.wav").size());
    EXPECT_NE(std::string::npos, r.strOut.find("missing.wav does not exist")) << r.strOut;
    // Two outputs means the failed pair wrote nothing.
    EXPECT_EQ(2u, OutCount());
    EXPECT_EQ(0u, TemporaryFileCount());

    // The table names each pair's result.
    const RunResult table = Run(Q(strList) + " --out " + Q(Out()) + " --jobs 1 --preset 3");
    EXPECT_EQ(1, table.nExit);
    EXPECT_NE(std::string::npos, table.strOut.find("3 pairs, 2 aligned, 1 failed")) << table.strOut;
    EXPECT_NE(std::string::npos, table.strOut.find("FAILED")) << table.strOut;
    // The failed pair's reason on its own line; the good ones name their output.
    EXPECT_NE(std::string::npos, table.strOut.find("why: ")) << table.strOut;
    EXPECT_NE(std::string::npos, table.strOut.find("first.aligned.wav")) << table.strOut;
}

TEST_F(BatchCommand, AllGoodPairsExitZero)
{
    WriteSpeech("g.wav", 1.2, 1, 91);
    WriteSpeech("d.wav", 1.3, 1, 91);
    const RunResult r = Run(Q(WriteList("g.wav,d.wav\n")) + " --out " + Q(Out()) + " --quiet");
    EXPECT_EQ(0, r.nExit) << r.strErr;
    EXPECT_TRUE(r.strOut.empty());
    EXPECT_TRUE(std::filesystem::exists(Out() + "/d.aligned.wav"));
}

TEST_F(BatchCommand, BadListsAreUsageErrors)
{
    // Each bad list exits 2 with its text on stderr. After the table, a list file that does not
    // exist, --jobs 0 and a missing --out must also exit 2.
    struct Case {
        std::string strList;
        const char* pText;
    } cases[] = {
        {"", "no pairs in the list"},
        {"only-one-field.wav\n", "expected guide,dub[,output name]"},
        {"a.wav,b.wav,c,d\n", "expected guide,dub[,output name]"},
        {"a.wav,b.wav,sub/name\n", "cannot hold '/'"},
    };
    for (const Case& c : cases) {
        const RunResult r = Run(Q(WriteList(c.strList)) + " --out " + Q(Out()));
        EXPECT_EQ(2, r.nExit) << c.strList;
        EXPECT_NE(std::string::npos, r.strErr.find(c.pText)) << r.strErr;
    }
    EXPECT_EQ(2, Run(Q((m_root / "in" / "none.csv").string()) + " --out " + Q(Out())).nExit);
    EXPECT_EQ(2, Run(Q(WriteList("a,b\n")) + " --out " + Q(Out()) + " --jobs 0").nExit);
    EXPECT_EQ(2, Run(Q(WriteList("a,b\n"))).nExit);
    const RunResult help = Run("--help");
    EXPECT_EQ(0, help.nExit);
    EXPECT_NE(std::string::npos, help.strOut.find("example:"));
}
