// mirrin block dump: runs the built tool on block files made here.
#include "common/TempDir.h"
#include "paramblock/ByteBuilder.h"
#include "paramblock/ParameterBlock.h"

#include "RunTool.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

namespace {

// Exit code and both output streams of one run; nExit starts at -1, so a result that was never
// filled in can't read as success.
struct BlockRun {
    int nExit = -1;
    std::string strOut;
    std::string strErr;
};

class BlockCommand : public ::testing::Test {
public:
    // Sends stderr through the shell to a file in the temporary folder, reads it back whole in
    // binary and deletes it, so each run's strErr holds only that run's messages.
    BlockRun Run(const std::string& strArguments)
    {
        const std::string strErrFile = m_dir.File("stderr.txt");
        const ToolRun run = RunToolCommand("block " + strArguments + " 2>'" + strErrFile + "'");
        BlockRun result;
        result.nExit = run.nExit;
        result.strOut = run.strOut;
        std::ifstream err(strErrFile, std::ios::binary);
        result.strErr.assign(std::istreambuf_iterator<char>(err), std::istreambuf_iterator<char>());
        std::remove(strErrFile.c_str());
        return result;
    }

    // Writes the bytes as given and returns the path. The stream is a temporary, so it is flushed
    // and closed at the end of the statement, before any run reads the file.
    std::string Write(const char* pName, const Bytes& bytes)
    {
        const std::string strPath = m_dir.File(pName);
        std::ofstream(strPath, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return strPath;
    }

    // Single quotes make the shell pass the path as one argument even when it holds spaces.
    std::string Q(const std::string& strPath) { return "'" + strPath + "'"; }

    CTestTempDir m_dir;
};

// The first U32 is the parameter count (the dump says "1 parameter"), followed by one int
// parameter "Gain" holding 3. The plain form has no header, so the block's name prints as "".
TEST_F(BlockCommand, PrintsAPlainBlockAsATree)
{
    const std::string strPath =
        Write("gain.block", CByteBuilder().U32(1).U32(PTInt).Name("Gain").U32(3).Get());
    const BlockRun run = Run("dump " + Q(strPath));
    // Streaming strErr into the failure message shows the tool's own reason when the exit code is
    // wrong.
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut, "file: \"" + strPath +
                              "\"\n"
                              "form: plain block, 20 bytes\n"
                              "block \"\" (1 parameter)\n"
                              "  int \"Gain\" = 3\n");
    EXPECT_EQ(run.strErr, "");
}

// A session holding every saved type, a nested block and a name that is not UTF-8.
std::string EveryType(BlockCommand* pTest, const char* pName)
{
    // The nested block holds a float and an empty block, so the dump must recurse two levels and
    // print a block with 0 parameters.
    CParameterBlock inner;
    inner.AddParameter("f", 0.1f);
    inner.AddParameter("empty", CParameterBlock());
    CParameterBlock root;
    root.SetName("root");
    // The quote and newline test escaping: the text dump shows them as \" and \x0a, the JSON as \"
    // and \n.
    root.AddParameter("s", "t\"ab\n");
    root.AddParameter("i", int32_t(-7));
    root.AddParameter("d", 0.1);
    // The largest uint64 must print in full in both forms, not as a signed or floating-point
    // number.
    root.AddParameter("u", uint64_t(18446744073709551615ull));
    root.AddParameter("l", int64_t(-9));
    root.AddParameter("b", true);
    root.AddDoubleArray("a", 2, 1.5, -2.0);
    unsigned char bytes[20];
    // i * 17 gives 00, 11, 22 … ff for i = 0..15, and wraps for 16..19 when cast (16 * 17 = 272
    // becomes 16). The dump shows only the first 16 bytes and then "...".
    for (int i = 0; i < 20; ++i)
        bytes[i] = static_cast<unsigned char>(i * 17);
    root.AddParameter("x", CBinaryBlock::FromBytes(bytes, 20));
    // A lone 0xFF byte is not valid UTF-8: the text dump escapes it as \xff, while the JSON
    // replaces it with U+FFFD (bytes EF BF BD).
    root.AddParameter("\xFF", inner);
    std::vector<unsigned char> data;
    // The dump reports 12 names: root's own name plus the eleven parameter names across both
    // blocks.
    root.SaveBinarySessionToMemory("Sample session", &data);
    return pTest->Write(pName, data);
}

TEST_F(BlockCommand, PrintsEveryTypeOfASession)
{
    const std::string strPath = EveryType(this, "every.session");
    const BlockRun run = Run("dump " + Q(strPath));
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    // Each nesting level indents two more spaces, and every block line gives its own parameter
    // count.
    EXPECT_EQ(run.strOut,
              "file: \"" + strPath +
                  "\"\n"
                  "form: binary session \"Sample session\", version 100, 12 names\n"
                  "block \"root\" (9 parameters)\n"
                  "  string \"s\" = \"t\\\"ab\\x0a\"\n"
                  "  int \"i\" = -7\n"
                  "  double \"d\" = 0.1\n"
                  "  uint64 \"u\" = 18446744073709551615\n"
                  "  int64 \"l\" = -9\n"
                  "  bool \"b\" = true\n"
                  "  double array \"a\" = [1.5, -2]\n"
                  "  binary \"x\" = 20 bytes: 00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff ...\n"
                  "  block \"\\xff\" (2 parameters)\n"
                  "    float \"f\" = 0.1\n"
                  "    block \"empty\" (0 parameters)\n");
}

TEST_F(BlockCommand, JsonHoldsNamesTypesAndValuesAsValidUtf8)
{
    // Same session as the text test. The JSON puts the whole tree on one line and adds each type's
    // numeric tag and the file size of 216 bytes.
    const std::string strPath = EveryType(this, "every.session");
    const BlockRun run = Run("dump " + Q(strPath) + " --json");
    EXPECT_EQ(run.nExit, 0) << run.strErr;
    EXPECT_EQ(run.strOut,
              "{\"file\": \"" + strPath + "\", " +
                  R"("form": "session", "bytes": 216, "header": "Sample session", )"
                  R"("version": 100, "names": 12, "root": {"type": "block", "tag": 6, )"
                  R"("name": "root", "parameters": [)"
                  R"({"type": "string", "tag": 1, "name": "s", "value": "t\"ab\n"}, )"
                  R"({"type": "int", "tag": 2, "name": "i", "value": -7}, )"
                  R"({"type": "double", "tag": 3, "name": "d", "value": 0.1}, )"
                  R"({"type": "uint64", "tag": 4, "name": "u", "value": 18446744073709551615}, )"
                  R"({"type": "int64", "tag": 9, "name": "l", "value": -9}, )"
                  R"({"type": "bool", "tag": 7, "name": "b", "value": true}, )"
                  R"({"type": "double array", "tag": 103, "name": "a", "value": [1.5, -2]}, )"
                  R"({"type": "binary", "tag": 10, "name": "x", "size": 20, )"
                  R"("head": "00 11 22 33 44 55 66 77 88 99 aa bb cc dd ee ff"}, )"
                  "{\"type\": \"block\", \"tag\": 6, \"name\": \"\xEF\xBF\xBD\", " +
                  R"("parameters": [{"type": "float", "tag": 8, "name": "f", "value": 0.1}, )"
                  R"({"type": "block", "tag": 6, "name": "empty", "parameters": []}]}]}})"
                  "\n");
}

TEST_F(BlockCommand, BadFilesFailWithTheirStatus)
{
    // unknown-tag uses tag 11, which none of the types in the JSON test carries. binary-too-large
    // and count-too-large state a size or count far beyond the bytes that follow.
    // name-table-too-large claims 1000 names but gives one, and has its own status.
    // token-cut-short ends with a single byte where a value is read.
    const struct {
        const char* pName;
        Bytes bytes;
        int nStatus;
    } cases[] = {
        {"unknown-tag", CByteBuilder().U32(1).U32(11).Name("a").U32(0).Get(), 7516},
        {"binary-too-large", CByteBuilder().U32(1).U32(PTBinary).Name("b").U64(99).Get(), 7516},
        {"count-too-large", CByteBuilder().U32(0x7FFFFFFF).U32(0).Get(), 7516},
        {"name-table-too-large",
         CByteBuilder().Z("Some header").U32(100).U32(1000).U32(1).Z("a").Get(), 7534},
        {"token-cut-short",
         CByteBuilder().Header("H", {"a"}).U8(1).U32(1).U32(PTInt).U8(0xFF).Get(), 7516},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pName);
        // Write returns the path, so the file is made and quoted in one step; the JSON run below
        // reopens it by the same name.
        const BlockRun run = Run("dump " + Q(Write(c.pName, c.bytes)));
        EXPECT_EQ(run.nExit, 1);
        // A failed text dump prints nothing on stdout; the JSON run instead reports the status on
        // stdout.
        EXPECT_EQ(run.strOut, "");
        EXPECT_NE(run.strErr.find("status " + std::to_string(c.nStatus)), std::string::npos)
            << run.strErr;
        const BlockRun json = Run("dump --json " + Q(m_dir.File(c.pName)));
        EXPECT_EQ(json.nExit, 1);
        EXPECT_NE(json.strOut.find("\"status\": " + std::to_string(c.nStatus)), std::string::npos)
            << json.strOut;
    }
    // A path that was never written checks the open failure, which has its own status.
    const BlockRun missing = Run("dump " + Q(m_dir.File("missing")));
    EXPECT_EQ(missing.nExit, 1);
    EXPECT_NE(missing.strErr.find("status 3008"), std::string::npos) << missing.strErr;
}

TEST_F(BlockCommand, WarnsAboutBytesAfterAPlainBlock)
{
    // A block with a count of 0 followed by one more U32, so 4 bytes go unread. This only warns on
    // stderr, and the run still exits 0.
    const std::string strPath = Write("tail.block", CByteBuilder().U32(0).U32(1234).Get());
    const BlockRun run = Run("dump " + Q(strPath));
    EXPECT_EQ(run.nExit, 0);
    EXPECT_NE(run.strErr.find("warning: 4 bytes after the block were not read"), std::string::npos)
        << run.strErr;
}

TEST_F(BlockCommand, UsageErrorsExitWithTwo)
{
    // No subcommand, an unknown subcommand, no file, two files and an unknown option each exit 2
    // with the usage line on stderr.
    for (const char* pArguments : {"", "list x", "dump", "dump a b", "dump --yaml a"}) {
        SCOPED_TRACE(pArguments);
        const BlockRun run = Run(pArguments);
        EXPECT_EQ(run.nExit, 2);
        EXPECT_NE(run.strErr.find("usage: mirrin block dump FILE [--json]"), std::string::npos);
    }
    const BlockRun help = Run("--help");
    EXPECT_EQ(help.nExit, 0);
    // rfind at position 0 returns 0 only when stdout starts with the usage line. --help prints it
    // to stdout and exits 0.
    EXPECT_EQ(help.strOut.rfind("usage: mirrin block dump FILE [--json]", 0), 0u);
}

} // namespace
