/*
 * Tests CUniversalFile's cached reads and writes, and CRiffFile's chunk writing and reading,
 * against files built byte by byte with the WaveBytes.h helpers. Each test writes its fixture into
 * a fresh temporary directory and opens it through the class under test. It then checks the
 * results both through that class and by reading the raw bytes back from disk. The cache tests
 * poke bytes into the file behind an open handle, so a stale value shows that a read was served
 * from the loaded window. The RIFF tests check stored sizes, pad bytes, sub-chunk walks and the
 * codes thrown on misuse or on input that is not RIFF.
 */
#include "audiofile/RiffFile.h"

#include "WaveBytes.h"
#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

class RiffTest : public ::testing::Test {
protected:
    // Every test uses one default name, so WriteBytes, Poke and ReadBytes all act on the same file
    // the test opened.
    std::string Path(const char* pName = "f.bin") const { return m_dir.File(pName); }
    // Changes bytes of the file behind the back of an open handle.
    void Poke(long nOffset, const Bytes& bytes)
    {
        // Mode "r+b" overwrites in place without truncating, and it does so through a second
        // stream, so the handle under test only sees the change if it goes back to the file.
        FILE* p = std::fopen(Path().c_str(), "r+b");
        // Inside a helper, ASSERT_NE returns from Poke only, not from the calling test.
        ASSERT_NE(p, nullptr);
        std::fseek(p, nOffset, SEEK_SET);
        std::fwrite(bytes.data(), 1, bytes.size(), p);
        std::fclose(p);
    }
    // Each byte holds its own index modulo 256, so any byte read back names the offset it came
    // from: Counting(100)[84] is 84.
    static Bytes Counting(size_t n)
    {
        Bytes b(n);
        for (size_t i = 0; i < n; ++i)
            b[i] = static_cast<uint8_t>(i);
        return b;
    }
    CTestTempDir m_dir;
};

// ---------------------------------------------------------------------------------------------
// CUniversalFile

// The stream's own buffer would hide changes made behind its back.
class CUnbufferedFile : public CUniversalFile {
public:
    // With stdio buffering off, every read that bypasses the cache window goes to the file itself
    // and sees a poke; otherwise the stream's own buffer could still hold the old bytes.
    void Unbuffer() { std::setvbuf(m_pFile, nullptr, _IONBF, 0); }
};

// The window covers 0..15 and the poke changes 12..15. A read of 11..14 ends inside the window and
// gets the stale 12. A read of 12..15 ends at the window's end, is reloaded from the file and gets
// 0xA0..0xA3.
TEST_F(RiffTest, CachedReadReachingTheEndOfTheWindowReloads)
{
    WriteBytes(Path(), Counting(100));
    CFileName name(Path());
    CUnbufferedFile file;
    file.Open(&name, false, false);
    file.Unbuffer();
    file.SetCacheSize(16); // window 0..15 loaded
    Poke(12, Bytes{0xA0, 0xA1, 0xA2, 0xA3});

    unsigned char buf[4];
    // Ends one byte before the end of the window: served from the (now stale) window.
    file.SetPosition(11);
    ASSERT_EQ(file.Read(4, buf), 4u);
    EXPECT_EQ(buf[1], 12);
    // Ends exactly at the end of the valid bytes: reloads from the file.
    file.SetPosition(12);
    ASSERT_EQ(file.Read(4, buf), 4u);
    EXPECT_EQ(buf[0], 0xA0);
    EXPECT_EQ(buf[3], 0xA3);
    // The position advances by the count read: 12 + 4 = 16.
    EXPECT_EQ(file.GetPosition(), 16u);
}

// The file has 10 bytes, so a 6-byte read from 8 gets only bytes 8 and 9. It returns 2 and
// zero-fills the other four entries, which were preset to 0xFF to make the fill visible.
TEST_F(RiffTest, ShortCachedReadZeroFillsAndReturnsTheCount)
{
    WriteBytes(Path(), Counting(10));
    CFileName name(Path());
    CUniversalFile file;
    file.Open(&name, false, false);
    file.SetCacheSize(16);
    file.SetPosition(8);
    unsigned char buf[6] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    EXPECT_EQ(file.Read(6, buf), 2u);
    EXPECT_EQ(buf[0], 8);
    EXPECT_EQ(buf[1], 9);
    for (int i = 2; i < 6; ++i)
        EXPECT_EQ(buf[i], 0) << i;
}

// At position 95, a 16-byte window is placed to end at the end of the 100-byte file, so it starts
// at 100 - 16 = 84 rather than 95. The two pokes then fall just inside it (84) and just before it
// (83).
TEST_F(RiffTest, CacheWindowNearTheEndEndsAtTheEndOfTheFile)
{
    WriteBytes(Path(), Counting(100));
    CFileName name(Path());
    CUnbufferedFile file;
    file.Open(&name, false, false);
    file.Unbuffer();
    file.SetPosition(95);
    file.SetCacheSize(16); // loaded from 84
    Poke(84, Bytes{0xEE});
    Poke(83, Bytes{0xDD});
    unsigned char b = 0;
    file.SetPosition(84);
    file.Read(1, &b);
    EXPECT_EQ(b, 84) << "byte 84 comes from the window loaded before the poke";
    file.SetPosition(83);
    file.Read(1, &b);
    EXPECT_EQ(b, 0xDD) << "byte 83 lies before the window and is read from the file";
}

// No fixture is written first, so every byte on disk comes from these writes: eight 5-byte pieces
// through an 8-byte cache, several of them crossing a window edge.
TEST_F(RiffTest, CachedWritesReachTheFileAndRaiseTheLength)
{
    CFileName name(Path());
    {
        CUniversalFile file;
        file.Open(&name, true, true);
        file.SetCacheSize(8);
        Bytes data = Counting(40);
        for (size_t i = 0; i < data.size(); i += 5)
            ASSERT_EQ(file.Write(5, data.data() + i), 5u);
        EXPECT_EQ(file.GetLength(), 40u);
        // Overwrite inside the current window, then read it back through the cache.
        file.SetPosition(36);
        const unsigned char x[2] = {0xAB, 0xCD};
        file.Write(2, x);
        unsigned char back[4];
        file.SetPosition(35);
        ASSERT_EQ(file.Read(4, back), 4u);
        EXPECT_EQ(back[0], 35);
        EXPECT_EQ(back[1], 0xAB);
        EXPECT_EQ(back[2], 0xCD);
        EXPECT_EQ(back[3], 38);
        // Close runs before the file is read from disk, because the checks below expect every
        // cached write to be there.
        file.Close();
    }
    Bytes disk = ReadBytes(Path());
    ASSERT_EQ(disk.size(), 40u);
    EXPECT_EQ(disk[35], 35);
    EXPECT_EQ(disk[36], 0xAB);
    EXPECT_EQ(disk[37], 0xCD);
    EXPECT_EQ(disk[39], 39);
}

// Writes that continue the window, or overlap its end, extend it: what is read back through it
// and what reaches the disk must both be the latest bytes.
TEST_F(RiffTest, WritesExtendingTheWindowAreReadBackAndReachTheFile)
{
    // Ten counting bytes, all of which fit in the 16-byte window loaded below.
    WriteBytes(Path(), Counting(10));
    CFileName name(Path());
    {
        CUniversalFile file;
        file.Open(&name, true, false);
        file.SetCacheSize(16); // window 0..9, the whole file
        const Bytes a(4, 0xA1), b(3, 0xB2), c(12, 0xC3);
        file.SetPosition(8);
        ASSERT_EQ(file.Write(a.size(), a.data()), 4u);  // overlaps the end: 8..11
        ASSERT_EQ(file.Write(b.size(), b.data()), 3u);  // continues it: 12..14
        ASSERT_EQ(file.Write(c.size(), c.data()), 12u); // no longer fits: 15..26
        // The length is the end of the last write: 15 + 12 = 27.
        EXPECT_EQ(file.GetLength(), 27u);
        Bytes back(27);
        file.SetPosition(0);
        ASSERT_EQ(file.Read(back.size(), back.data()), 27u);
        EXPECT_EQ(back[7], 7);
        EXPECT_EQ(back[8], 0xA1);
        EXPECT_EQ(back[12], 0xB2);
        EXPECT_EQ(back[15], 0xC3);
        file.Close();
    }
    // Each disk check takes the last byte of one write (11, 14, 26) and the byte just before the
    // first write (7).
    Bytes disk = ReadBytes(Path());
    ASSERT_EQ(disk.size(), 27u);
    EXPECT_EQ(disk[7], 7);
    EXPECT_EQ(disk[11], 0xA1);
    EXPECT_EQ(disk[14], 0xB2);
    EXPECT_EQ(disk[26], 0xC3);
}

// ReadInPlace returns a pointer into the cache together with the count it covers. It returns null
// without a cache or when the request exceeds the cache size, and it advances the position like
// Read.
TEST_F(RiffTest, ReadInPlaceSeesWhatReadSees)
{
    WriteBytes(Path(), Counting(40));
    CFileName name(Path());
    CUniversalFile file;
    file.Open(&name, true, false);
    unsigned long nGot = 99;
    // nGot is preset to 99 to show that ReadInPlace writes 0 to it when it returns null.
    EXPECT_EQ(file.ReadInPlace(4, &nGot), nullptr) << "no cache";
    EXPECT_EQ(nGot, 0u);
    file.SetCacheSize(16);
    const unsigned char x = 0x77;
    file.SetPosition(20);
    file.Write(1, &x); // dirty, outside the loaded window
    file.SetPosition(18);
    const unsigned char* p = file.ReadInPlace(4, &nGot);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(nGot, 4u);
    EXPECT_EQ(p[0], 18);
    // p[2] is offset 18 + 2 = 20, the byte written above, so the in-place view includes the
    // pending write.
    EXPECT_EQ(p[2], 0x77);
    EXPECT_EQ(file.GetPosition(), 22u);
    // 17 is one more than the 16-byte cache set above, so no single window can hold it.
    EXPECT_EQ(file.ReadInPlace(17, &nGot), nullptr) << "larger than the window";
    file.SetPosition(37);
    p = file.ReadInPlace(8, &nGot);
    ASSERT_NE(p, nullptr);
    // Only 37..39 remain in the 40-byte file, so 3 of the 8 requested bytes are returned.
    EXPECT_EQ(nGot, 3u) << "the end of the file";
    EXPECT_EQ(p[2], 39);
}

// The 1-byte read loads window 0..15. The 32-byte write, twice the cache, covers that window, and
// the read at 4 must get 0x55, not the window's old 4.
TEST_F(RiffTest, WriteLargerThanTheCacheIsNotHiddenByAnOldWindow)
{
    WriteBytes(Path(), Counting(64));
    CFileName name(Path());
    CUniversalFile file;
    file.Open(&name, true, false);
    file.SetCacheSize(16);
    unsigned char b = 0;
    file.SetPosition(0);
    file.Read(1, &b); // window 0..15
    Bytes big(32, 0x55);
    file.SetPosition(0);
    ASSERT_EQ(file.Write(big.size(), big.data()), 32u);
    file.SetPosition(4);
    file.Read(1, &b);
    EXPECT_EQ(b, 0x55);
}

// The 1-byte write leaves byte 3 pending in an 8-byte cache. The 20-byte read is larger than the
// cache and must still return 0x77 at index 3 and the file's 19 at index 19.
TEST_F(RiffTest, ReadLargerThanTheCacheSeesDirtyBytes)
{
    WriteBytes(Path(), Counting(64));
    CFileName name(Path());
    CUniversalFile file;
    file.Open(&name, true, false);
    file.SetCacheSize(8);
    const unsigned char x = 0x77;
    file.SetPosition(3);
    file.Write(1, &x);
    Bytes back(20);
    file.SetPosition(0);
    ASSERT_EQ(file.Read(back.size(), back.data()), 20u);
    EXPECT_EQ(back[3], 0x77);
    EXPECT_EQ(back[19], 19);
}

// Each pass writes 0x01020304 and reads it back through the same order, and the file must hold 01
// 02 03 04 for big-endian and 04 03 02 01 for little-endian.
TEST_F(RiffTest, ByteOrderDecidesTheStoredBytes)
{
    const struct {
        CUniversalFile::ByteOrderType order;
        Bytes expected;
    } cases[] = {
        {CUniversalFile::kBigEndian, {0x01, 0x02, 0x03, 0x04}},
        {CUniversalFile::kLittleEndian, {0x04, 0x03, 0x02, 0x01}},
    };
    for (const auto& c : cases) {
        CFileName name(Path());
        {
            CUniversalFile file;
            file.Open(&name, true, true);
            file.SetByteOrder(c.order);
            file.WriteInteger(static_cast<unsigned int>(0x01020304));
            file.SetPosition(0);
            unsigned int nBack = 0;
            file.ReadInteger(nBack);
            EXPECT_EQ(nBack, 0x01020304u);
        }
        // The file object has left scope here, and each pass expects exactly its four bytes on the
        // reused path.
        EXPECT_EQ(ReadBytes(Path()), c.expected);
    }
}

// Close returns 0 and puts back every setting the test changed: open and writable flags, byte
// order (little-endian again), length and cache size.
TEST_F(RiffTest, CloseResetsTheFile)
{
    WriteBytes(Path(), Counting(10));
    CFileName name(Path());
    CUniversalFile file;
    file.Open(&name, true, false);
    file.SetByteOrder(CUniversalFile::kBigEndian);
    file.SetCacheSize(4);
    EXPECT_EQ(file.Close(), 0);
    EXPECT_FALSE(file.IsOpen());
    EXPECT_FALSE(file.IsWritable());
    EXPECT_EQ(file.ByteOrder(), CUniversalFile::kLittleEndian);
    EXPECT_EQ(file.GetLength(), 0u);
    EXPECT_EQ(file.GetCacheSize(), 0u);
}

// A missing file makes Open throw rather than return a status, and the exception carries 3008.
TEST_F(RiffTest, OpenOfAMissingFileThrowsTheFileException)
{
    CFileName name(m_dir.File("missing.wav"));
    CUniversalFile file;
    try {
        file.Open(&name, false, false);
        FAIL() << "no exception";
    } catch (const CFileIOException& e) {
        EXPECT_EQ(e.GetStatus(), 3008);
    }
}

// ---------------------------------------------------------------------------------------------
// CRiffFile writing

TEST_F(RiffTest, NestedChunksAreClosedWithSizesAndPadBytes)
{
    // Layout: RIFF header 0..7, WAVE 8..11, fmt header 12..19 with payload 20..35, data header
    // 36..43, three data bytes 44..46, pad byte 47.
    CFileName name(Path());
    {
        CRiffFile riff;
        riff.Open(&name, true, true);
        riff.StartListChunk("WAVE");
        riff.StartChunk("fmt ");
        Bytes sixteen(16, 0x11);
        riff.Write(16, sixteen.data());
        riff.StopChunk();
        riff.StartChunk("data");
        const unsigned char three[3] = {1, 2, 3};
        riff.Write(3, three);
        // The data chunk and the RIFF list are still open here, and Close must finish both: size 3
        // for data, the pad byte, and 48 - 8 = 40 for RIFF.
        EXPECT_EQ(riff.Close(), 0);
    }
    Bytes disk = ReadBytes(Path());
    ASSERT_EQ(disk.size(), 48u);
    EXPECT_EQ(std::memcmp(disk.data(), "RIFF", 4), 0);
    EXPECT_EQ(LE32(disk, 4), 40u);
    EXPECT_EQ(std::memcmp(disk.data() + 8, "WAVE", 4), 0);
    EXPECT_EQ(LE32(disk, 16), 16u);
    EXPECT_EQ(std::memcmp(disk.data() + 36, "data", 4), 0);
    EXPECT_EQ(LE32(disk, 40), 3u);
    EXPECT_EQ(disk[47], 0) << "pad byte";
}

TEST_F(RiffTest, ListInsideRiffCountsItsTypeButNotThePad)
{
    CFileName name(Path());
    {
        CRiffFile riff;
        riff.Open(&name, true, true);
        riff.StartListChunk("WAVE");
        riff.StartListChunk("adtl");
        riff.StartChunk("labl");
        const unsigned char five[5] = {1, 2, 3, 4, 5};
        riff.Write(5, five);
        riff.Close();
    }
    Bytes disk = ReadBytes(Path());
    // RIFF(12) + LIST(12) + labl(8) + 5 + pad = 38
    ASSERT_EQ(disk.size(), 38u);
    // The RIFF size is the file less its 8-byte header: 38 - 8 = 30.
    EXPECT_EQ(LE32(disk, 4), 30u);
    // The LIST size is its type 4, the labl header 8, five payload bytes and the pad byte: 18.
    EXPECT_EQ(LE32(disk, 16), 4u + 8 + 5 + 1);
    // The labl size is its payload alone, 5, without the pad byte.
    EXPECT_EQ(LE32(disk, 28), 5u);
}

// StartChunk with no list open gives kChunkOutsideList. Inside a list, the ids LIST and RIFF give
// kListId. While a plain chunk is open, a new list gives kListOutsideList and a new chunk
// kChunkOutsideList. Every exception has an empty description.
TEST_F(RiffTest, ChunkStackMisuseThrowsItsCode)
{
    CFileName name(Path());
    CRiffFile riff;
    riff.Open(&name, true, true);
    // Returns the thrown exception's code, or -1 when nothing is thrown, so a missing throw fails
    // the comparison instead of escaping.
    auto codeOf = [](auto fn) {
        try {
            fn();
        } catch (const CRiffFile::Exception& e) {
            EXPECT_TRUE(e.GetDescription().empty());
            return e.GetCode();
        }
        return -1;
    };
    EXPECT_EQ(codeOf([&] { riff.StartChunk("data"); }), CRiffFile::Exception::kChunkOutsideList);
    riff.StartListChunk("WAVE");
    EXPECT_EQ(codeOf([&] { riff.StartChunk("LIST"); }), CRiffFile::Exception::kListId);
    EXPECT_EQ(codeOf([&] { riff.StartChunk("RIFF"); }), CRiffFile::Exception::kListId);
    riff.StartChunk("data");
    EXPECT_EQ(codeOf([&] { riff.StartListChunk("adtl"); }), CRiffFile::Exception::kListOutsideList);
    EXPECT_EQ(codeOf([&] { riff.StartChunk("note"); }), CRiffFile::Exception::kChunkOutsideList);
    // A chunk built by hand with only its id and file set; its id is data, so FindFirstSubChunk
    // refuses it with kNotList.
    CRiffFile::Chunk data;
    data.m_nId = RiffId("data");
    data.m_pFile = &riff;
    EXPECT_EQ(codeOf([&] { data.FindFirstSubChunk(); }), CRiffFile::Exception::kNotList);
}

// ---------------------------------------------------------------------------------------------
// CRiffFile reading

TEST_F(RiffTest, OddChunkIsSkippedPastItsPadByte)
{
    // Layout: RIFF 0..11, odd header 12..19, payload 20..22, pad 23, next header at 24. The stored
    // RIFF size is 4 + 12 + 10 = 26.
    WriteBytes(Path(), Riff("WAVE", {Chunk("odd ", Bytes{1, 2, 3}), Chunk("next", Bytes{9, 9})}));
    CFileName name(Path());
    CRiffFile riff;
    riff.Open(&name, false, false);
    CRiffFile::Chunk root = riff.RootChunk(nullptr);
    EXPECT_EQ(root.m_nSize, 12u + 10) << "the stored size less the type";
    EXPECT_EQ(root.m_nType, RiffId("WAVE"));
    root.FindFirstSubChunk();
    CRiffFile::Chunk sub;
    ASSERT_TRUE(root.GetNextSubChunk(sub, nullptr));
    EXPECT_EQ(sub.m_nId, RiffId("odd "));
    EXPECT_EQ(sub.m_nSize, 3u);
    EXPECT_EQ(sub.m_nDataPosition, 20u);
    // After the odd chunk is returned, the file position is already at the next header, past the
    // pad byte at 23.
    EXPECT_EQ(riff.GetPosition(), 24u);
    ASSERT_TRUE(root.GetNextSubChunk(sub, nullptr));
    EXPECT_EQ(sub.m_nId, RiffId("next"));
    EXPECT_FALSE(root.GetNextSubChunk(sub, nullptr));
}

// FindSubChunk matches a list by either its type or its id, and both find the same chunk. It
// searches only the direct children of the chunk it is called on. The labl payload is U32(1) plus
// one character, 5 bytes.
TEST_F(RiffTest, ListIsFoundByItsTypeAndByItsId)
{
    WriteBytes(Path(),
               Riff("WAVE", {Chunk("fmt ", Bytes(16)),
                             ListChunk("LIST", "adtl", {Chunk("labl", CBytes().U32(1).Text("a"))}),
                             Chunk("data", Bytes(4))}));
    CFileName name(Path());
    CRiffFile riff;
    riff.Open(&name, false, false);
    CRiffFile::Chunk root = riff.RootChunk(nullptr);
    CRiffFile::Chunk sub;
    ASSERT_TRUE(root.FindSubChunk(sub, "adtl", nullptr));
    EXPECT_EQ(sub.m_nId, RiffId("LIST"));
    EXPECT_EQ(sub.m_nType, RiffId("adtl"));
    CRiffFile::Chunk byId;
    ASSERT_TRUE(root.FindSubChunk(byId, "LIST", nullptr));
    EXPECT_EQ(byId.m_nDataPosition, sub.m_nDataPosition);
    // One level deep: the label inside the list is not a sub-chunk of the root.
    EXPECT_FALSE(root.FindSubChunk(sub, "labl", nullptr));
    CRiffFile::Chunk list = byId;
    ASSERT_TRUE(list.FindSubChunk(sub, "labl", nullptr));
    EXPECT_EQ(sub.m_nSize, 5u);
}

// A RIFX header, plain text and an empty file are all refused by RootChunk with kNotRiff.
TEST_F(RiffTest, RootOfAFileThatIsNotRiffThrowsCodeZero)
{
    const Bytes cases[] = {
        CBytes().Text("RIFX").U32(4).Text("WAVE"),
        CBytes().Text("hello, this is text\n"),
        Bytes{},
    };
    for (const Bytes& bytes : cases) {
        WriteBytes(Path(), bytes);
        CFileName name(Path());
        CRiffFile riff;
        riff.Open(&name, false, false);
        try {
            riff.RootChunk(nullptr);
            ADD_FAILURE() << "no exception for " << bytes.size() << " bytes";
        } catch (const CRiffFile::Exception& e) {
            EXPECT_EQ(e.GetCode(), CRiffFile::Exception::kNotRiff);
        }
    }
}

// Layout: RIFF 0..11, aaaa 12..21, the big header 22..29 claiming 0x7FFFFFF0 bytes, its eight
// bytes 30..37, then zzzz 38..49 outside the RIFF list as built.
TEST_F(RiffTest, ChunkClaimingMoreThanTheFileEndsTheWalk)
{
    CBytes bytes;
    bytes.Add(Riff("WAVE", {Chunk("aaaa", Bytes{1, 2}), Chunk("big ", Bytes(8), 0x7FFFFFF0)}));
    bytes.Add(Chunk("zzzz", Bytes(4)));
    WriteBytes(Path(), bytes);
    // The RIFF size is patched to cover everything, so only the lying chunk can stop the walk.
    Bytes disk = ReadBytes(Path());
    // Only the low byte is rewritten, to 50 - 8 = 42; the upper three bytes of the stored size are
    // already zero.
    disk[4] = static_cast<uint8_t>(disk.size() - 8);
    WriteBytes(Path(), disk);

    struct CCountingLog : CFileErrorLogBase {
        void LogException(const CFileIOException&) override { ++m_nCount; }
        int m_nCount = 0;
    } log;
    CFileName name(Path());
    CRiffFile riff;
    riff.Open(&name, false, false);
    CRiffFile::Chunk root = riff.RootChunk(&log);
    root.FindFirstSubChunk();
    CRiffFile::Chunk sub;
    std::vector<uint32_t> ids;
    // The walk returns aaaa and big, then stops, because big claims far past the file and zzzz is
    // never reached.
    while (root.GetNextSubChunk(sub, &log))
        ids.push_back(sub.m_nId);
    ASSERT_EQ(ids.size(), 2u);
    EXPECT_EQ(ids[1], RiffId("big "));
    // The size available after big's header runs from 30 to the end of the file at 50: 8 + 12 =
    // 20.
    EXPECT_EQ(sub.AvailableSize(), 8u + 12);
}

// The RIFF header claims 100 bytes, but the file ends two bytes into the fmt header's size field.
TEST_F(RiffTest, HeaderCutShortGivesTheReadStatusWithoutThrowing)
{
    WriteBytes(Path(), CBytes().Text("RIFF").U32(100).Text("WAVE").Text("fmt ").U16(16));
    struct CCountingLog : CFileErrorLogBase {
        void LogException(const CFileIOException& e) override { m_nStatus = e.GetStatus(); }
        int m_nStatus = 0;
    } log;
    CFileName name(Path());
    CRiffFile riff;
    riff.Open(&name, false, false);
    CRiffFile::Chunk root = riff.RootChunk(nullptr);
    root.SeekData();
    CRiffFile::Chunk sub;
    // ReadNextChunk hits the end mid-header and returns status 3005. It passes the same status to
    // the log instead of throwing.
    EXPECT_EQ(riff.ReadNextChunk(sub, &log), 3005);
    EXPECT_EQ(log.m_nStatus, 3005);
    root.FindFirstSubChunk();
    // The same cut-off header ends the sub-chunk walk at once, without a chunk.
    EXPECT_FALSE(root.GetNextSubChunk(sub, nullptr));
}

// Layout: the empty adtl list's header and type take 12..23, so the abcd header starts at 24 and
// its data at 24 + 8 = 32.
TEST_F(RiffTest, ChunkSeeksToItsDataAndHeader)
{
    WriteBytes(Path(), Riff("WAVE", {ListChunk("LIST", "adtl", {}), Chunk("abcd", Bytes{7})}));
    CFileName name(Path());
    CRiffFile riff;
    riff.Open(&name, false, false);
    CRiffFile::Chunk root = riff.RootChunk(nullptr);
    CRiffFile::Chunk list, plain;
    ASSERT_TRUE(root.FindSubChunk(list, "LIST", nullptr));
    ASSERT_TRUE(root.FindSubChunk(plain, "abcd", nullptr));
    list.SeekHeader();
    EXPECT_EQ(riff.GetPosition(), 12u);
    plain.SeekHeader();
    EXPECT_EQ(riff.GetPosition(), 24u);
    plain.SeekData();
    EXPECT_EQ(riff.GetPosition(), 32u);
}

} // namespace
