/*
 * Exercises the file-name, disk-path and file I/O classes through GoogleTest cases that build real
 * files under a per-test temporary folder. CFileName cases cover splitting and joining,
 * attributes, renaming, temporary names and openability checks. CFileIOException cases map codes
 * to descriptions and statuses, CFileIO cases open, read and write through a CFileName, and
 * CDiskPath cases create, delete, list and make temporary folders. Several cases expect the
 * per-test folder to be the one the classes choose for temporary files, and capture stderr to
 * check logged lines. Locking and blocking are observed from a forked child or a separate thread
 * so a failure cannot hang the suite.
 */
#include "foundation/FileIO.h"

#include "common/TempDir.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <future>
#include <set>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Creates or truncates the file in binary mode and writes the bytes as given; an ASSERT in a void
// helper only returns from the helper, so the calling test goes on and fails at its own later
// checks.
void WriteFile(const std::string& strPath, const std::string& strContent)
{
    FILE* f = std::fopen(strPath.c_str(), "wb");
    ASSERT_NE(nullptr, f);
    std::fwrite(strContent.data(), 1, strContent.size(), f);
    std::fclose(f);
}

} // namespace

TEST(FileNameTest, SplitsAndJoinsPaths)
{
    // Each row is a full path, the folder and name it should split into, and the path rebuilt by
    // joining them; a trailing slash leaves an empty name while the rebuilt path keeps the slash.
    struct Case {
        const char* pFull;
        const char* pFolder;
        const char* pName;
        const char* pJoined;
    } cases[] = {
        {"/a/b/c.wav", "/a/b", "c.wav", "/a/b/c.wav"},
        {"c.wav", "", "c.wav", "c.wav"},
        {"/c.wav", "/", "c.wav", "/c.wav"},
        {"rel/x", "rel", "x", "rel/x"},
        {"/a/b/", "/a/b", "", "/a/b/"},
    };
    for (const Case& c : cases) {
        CFileName name(c.pFull);
        // Streaming the full path names the row that failed.
        EXPECT_EQ(c.pFolder, name.GetPath().GetFullPathString()) << c.pFull;
        EXPECT_EQ(c.pName, name.GetName()) << c.pFull;
        EXPECT_EQ(c.pJoined, name.GetFullPath()) << c.pFull;
    }
    // A folder with or without a trailing slash joins to the same path, so no doubled separator is
    // added.
    EXPECT_EQ("/a/b/c.wav", CFileName(CDiskPath("/a/b/"), "c.wav").GetFullPath());
    EXPECT_EQ("/a/b/c.wav", CFileName(CDiskPath("/a/b"), std::string("c.wav")).GetFullPath());
}

TEST(FileNameTest, EqualityEmptinessAndExtension)
{
    CFileName a("/x/y.WAV");
    CFileName b(CDiskPath("/x"), "y.WAV");
    CFileName c("/x/y.wav");
    EXPECT_TRUE(a == b);
    // The same text differing only in case compares unequal.
    EXPECT_FALSE(a == c) << "comparison is case-sensitive";
    EXPECT_TRUE(a != c);
    EXPECT_TRUE(CFileName().Empty());
    EXPECT_FALSE(CFileName("n").Empty());
    // The extension comes from the name's last dot only: a dot in a folder such as /x.d gives
    // nothing, and a.tar.gz gives gz.
    EXPECT_EQ("WAV", a.GetExtension());
    EXPECT_EQ("", CFileName("/x.d/noext").GetExtension());
    EXPECT_EQ("gz", CFileName("a.tar.gz").GetExtension());
    CFileName copy;
    copy = a;
    EXPECT_TRUE(copy == a);
}

TEST(FileNameTest, UrlNamesLocalHost)
{
    CFileName name(CDiskPath("/Volumes/X"), "a:b.wav");
    EXPECT_EQ("file://localhost/Volumes/X/ab.wav", name.GetURL());
    // A backslash inside the path comes out as a slash in the URL.
    EXPECT_EQ("file://localhost/a/b/c", CFileName("/a\\b/c").GetURL());
}

TEST(FileNameTest, CleanReplacesReservedCharactersInNameOnly)
{
    // Clean touches only the name: the folder keeps its colon.
    CFileName name(CDiskPath("/a:b"), "a?b|c.wav");
    name.Clean();
    EXPECT_EQ("a_b_c.wav", name.GetName());
    EXPECT_EQ("/a:b", name.GetPath().GetFullPathString());
    CFileName all("\"*:<>?\\|.x");
    all.Clean();
    // Each of the eight reserved characters becomes one underscore, and the extension is kept.
    EXPECT_EQ("________.x", all.GetName());
}

TEST(FileNameTest, AttributesOfFilesAndMissingFiles)
{
    CTestTempDir dir;
    WriteFile(dir.File("five.bin"), "12345");
    CFileName file(dir.File("five.bin"));
    EXPECT_TRUE(file.Exists());
    EXPECT_EQ(5u, file.GetSize());
    EXPECT_FALSE(file.Busy());
    file.SetModificationDateTime(1000000000.5);
    // Half a second set and read back within a millisecond shows the time keeps sub-second
    // precision.
    EXPECT_NEAR(1000000000.5, file.GetModificationDateTime(), 1e-3);

    CFileName missing(dir.File("missing"));
    // A missing file reports no existence, size 0, not busy and time 0.0 instead of failing.
    EXPECT_FALSE(missing.Exists());
    EXPECT_EQ(0u, missing.GetSize());
    EXPECT_FALSE(missing.Busy());
    EXPECT_EQ(0.0, missing.GetModificationDateTime());
    testing::internal::CaptureStderr();
    missing.SetModificationDateTime(5.0);
    std::string strLog = testing::internal::GetCapturedStderr();
    // Setting the time on a missing file logs a line to stderr; find returning 0 checks that the
    // method name and path open it.
    EXPECT_EQ(0u, strLog.find("SetModificationDateTime: " + missing.GetFullPath() + " - "));

    // FileDelete returns 0 for an existing file, for an already missing one and for an empty name,
    // so a second delete is not an error.
    EXPECT_EQ(0, file.FileDelete());
    EXPECT_FALSE(file.Exists());
    EXPECT_EQ(0, missing.FileDelete());
    EXPECT_EQ(0, CFileName().FileDelete());
}

TEST(FileNameTest, BusyWhileAnotherProcessLocksTheFile)
{
    CTestTempDir dir;
    WriteFile(dir.File("held"), "x");
    CFileName held(dir.File("held"));
    int fds[2];
    ASSERT_EQ(0, ::pipe(fds));
    pid_t child = ::fork();
    ASSERT_GE(child, 0);
    // The child takes a write lock over the whole file (zeroed start and length reach to its end),
    // waiting if needed, then signals through the pipe and sleeps until killed.
    if (child == 0) {
        int fd = ::open(held.GetFullPath().c_str(), O_RDWR);
        struct flock lock;
        std::memset(&lock, 0, sizeof lock);
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        ::fcntl(fd, F_SETLKW, &lock);
        char c = 'L';
        (void)!::write(fds[1], &c, 1);
        ::pause();
        ::_exit(0);
    }
    char c = 0;
    // The read blocks until the child holds the lock, so Busy is checked only once the lock
    // exists.
    ASSERT_EQ(1, ::read(fds[0], &c, 1));
    EXPECT_TRUE(held.Busy());
    ::kill(child, SIGKILL);
    ::waitpid(child, nullptr, 0);
    ::close(fds[0]);
    ::close(fds[1]);
    // The lock ends when the killed child has been reaped, so the same file is no longer busy.
    EXPECT_FALSE(held.Busy());
}

TEST(FileNameTest, RenameMovesButNeverReplaces)
{
    CTestTempDir dir;
    WriteFile(dir.File("a"), "A");
    WriteFile(dir.File("b"), "B");
    CFileName a(dir.File("a"));
    testing::internal::CaptureStderr();
    // Renaming onto an existing file fails and logs a line opening with MoveFiles and the source
    // path.
    EXPECT_FALSE(a.RenameFile(dir.File("b").c_str()));
    std::string strLog = testing::internal::GetCapturedStderr();
    EXPECT_EQ(0u, strLog.find("MoveFiles: " + a.GetFullPath() + " - "));
    // The target keeps its one-byte content, so nothing was replaced.
    EXPECT_EQ(1u, CFileName(dir.File("b")).GetSize());

    EXPECT_TRUE(a.RenameFile(dir.File("c").c_str()));
    // A successful rename moves the file on disk but the object still names the old path, which
    // now does not exist.
    EXPECT_EQ(dir.File("a"), a.GetFullPath()) << "the name itself is kept";
    EXPECT_FALSE(a.Exists());
    EXPECT_TRUE(CFileName(dir.File("c")).Exists());

    testing::internal::CaptureStderr();
    // Capturing stderr here only keeps the failure's log line out of the test output.
    EXPECT_FALSE(a.RenameFile(dir.File("d").c_str())) << "source no longer exists";
    testing::internal::GetCapturedStderr();
}

TEST(FileNameTest, RenameCopiesAcrossFileSystems)
{
    CTestTempDir dir;
    char other[] = "/dev/shm/mirrin_test_XXXXXX";
    struct stat here, there;
    // /dev/shm serves as the second file system only when its device number differs from the test
    // folder's; otherwise, or when mkdtemp fails there, the test is skipped.
    if (::stat("/dev/shm", &there) != 0 || ::stat(dir.Path().c_str(), &here) != 0 ||
        here.st_dev == there.st_dev || ::mkdtemp(other) == nullptr)
        GTEST_SKIP() << "no second file system to move to";
    std::string strTarget = std::string(other) + "/moved";
    WriteFile(dir.File("a"), "across");
    CFileName a(dir.File("a"));
    EXPECT_TRUE(a.RenameFile(strTarget.c_str()));
    EXPECT_FALSE(a.Exists());
    // The six bytes arrive at the target and the source is gone, so the move copied across
    // devices.
    EXPECT_EQ(6u, CFileName(strTarget).GetSize());
    ::unlink(strTarget.c_str());
    ::rmdir(other);
}

TEST(FileNameTest, TemporaryFileInTemporaryFolder)
{
    CTestTempDir dir;
    CFileName tmp = CFileName::MakeTemporaryFileName(nullptr);
    ASSERT_FALSE(tmp.Empty());
    EXPECT_EQ(dir.Path(), tmp.GetPath().GetFullPathString());
    // With no folder given, the name is 17 characters: an 11-character fixed prefix and six more.
    EXPECT_EQ(17u, tmp.GetName().size());
    EXPECT_EQ(0u, tmp.GetName().find("Tamberline."));
    EXPECT_TRUE(tmp.Exists());
    // The temporary file is created on disk, empty.
    EXPECT_EQ(0u, tmp.GetSize());

    CFileName second = CFileName::MakeTemporaryFileName(nullptr);
    EXPECT_FALSE(second == tmp);
    tmp.FileDelete();
    second.FileDelete();
    // Two calls give distinct files, and deleting both leaves the folder with no entries.
    EXPECT_EQ(0u, dir.Count());
}

TEST(FileNameTest, TemporaryFileWithPrefixAndExtension)
{
    CTestTempDir dir;
    CDiskPath sub(dir.File("sub"));
    ASSERT_EQ(0, sub.Create());
    CFileName tmp = CFileName::MakeTemporaryFileName(&sub, "Dub", "wav");
    ASSERT_FALSE(tmp.Empty());
    EXPECT_EQ(sub.GetFullPathString(), tmp.GetPath().GetFullPathString());
    const std::string& strName = tmp.GetName();
    // Prefix, six characters and the dotted extension: 3 + 6 + 4 = 13, so .wav starts at index 9.
    ASSERT_EQ(13u, strName.size());
    EXPECT_EQ(0u, strName.find("Dub"));
    EXPECT_EQ(".wav", strName.substr(9));
    // The six characters must be filled in rather than left as the template.
    EXPECT_NE("DubXXXXXX.wav", strName);
    EXPECT_TRUE(tmp.Exists());
    tmp.FileDelete();
}

TEST(FileNameTest, TemporaryFileFallsBackOrFails)
{
    CTestTempDir dir;
    // A folder that does not exist falls back to /tmp.
    CDiskPath missing(dir.File("nowhere"));
    CFileName tmp = CFileName::MakeTemporaryFileName(&missing);
    ASSERT_FALSE(tmp.Empty());
    EXPECT_EQ("/tmp", tmp.GetPath().GetFullPathString());
    tmp.FileDelete();
    EXPECT_FALSE(tmp.Exists());

    // A prefix naming a missing subfolder cannot be created: empty result.
    CDiskPath here(dir.Path());
    EXPECT_TRUE(CFileName::MakeTemporaryFileName(&here, "none/x", "wav").Empty());
    // No entry remains: the fallback file was deleted and the failed call left nothing behind.
    EXPECT_EQ(0u, dir.Count());
}

TEST(FileNameTest, CanFileBeOpenedExplainsWhy)
{
    CTestTempDir dir;
    WriteFile(dir.File("ok"), "x");
    std::string strWhy = "untouched";
    EXPECT_TRUE(CFileName(dir.File("ok")).CanFileBeOpened(&strWhy));
    // The reason string is written only on failure, so it keeps its earlier value when the file
    // opens.
    EXPECT_EQ("untouched", strWhy);

    EXPECT_FALSE(CFileName(dir.Path()).CanFileBeOpened(&strWhy));
    EXPECT_EQ("Cannot open " + dir.Path() + " is a directory.", strWhy);

    EXPECT_FALSE(CFileName(dir.File("gone")).CanFileBeOpened(&strWhy));
    EXPECT_EQ("The file " + dir.File("gone") + " does not exists.", strWhy);

    if (::geteuid() != 0) { // root opens anything
        WriteFile(dir.File("locked"), "x");
        ::chmod(dir.File("locked").c_str(), 0);
        EXPECT_FALSE(CFileName(dir.File("locked")).CanFileBeOpened(&strWhy));
        EXPECT_EQ("The file " + dir.File("locked") + " exists but cannot be opened. Error: 3008",
                  strWhy);
    }
}

TEST(FileIOExceptionTest, DescriptionsAndStatuses)
{
    struct Case {
        int32_t nCode;
        uint64_t nValue;
        const char* pDescription;
        int nStatus;
    } cases[] = {
        {1, 1, "f: open failed: 1", 3008},         {2, 0, "f:fFile closed: 0", 3015},
        {3, 1, "f: set position: 1", 3010},        {4, 1, "f: get position: 1", 3010},
        {5, 1, "f: file read: 1", 3005},           {6, 1, "f: file write: 1", 3006},
        {7, 1, "f: file close: 1", 3009},          {8, 1, "f: file length: 1", 3010},
        {9, 1, "f: cannot delete: 1", 3009},       {10, 1, "f: unknown error: 1", 4009},
        {11, 0, "f: not a regular file: 0", 3017}, {0, 7, "f: unknown error: 7", 3002},
        {12, 0, "f: unknown error: 0", 3002},      {-4, 1, "f: unknown error: 1", 3002},
    };
    for (const Case& c : cases) {
        CFileIOException e("f", c.nCode, c.nValue, "here.cpp", 12);
        EXPECT_EQ(c.pDescription, e.GetDescription()) << c.nCode;
        EXPECT_EQ(c.nStatus, e.GetStatus()) << c.nCode;
        // The source file and line are stored as given to the constructor.
        EXPECT_STREQ("here.cpp", e.GetSourceFile());
        EXPECT_EQ(12, e.GetSourceLine());
    }
    // A name holding a format directive is printed as it is.
    EXPECT_EQ("%s%d: file read: 1", CFileIOException("%s%d", 5, 1, "x", 1).GetDescription());

    CFileIOException a("a", 1, 1, "a.cpp", 1);
    CFileIOException b("b", 5, 0, "b.cpp", 2);
    // Assignment replaces description, status and source line together.
    a = b;
    EXPECT_EQ("b: file read: 0", a.GetDescription());
    EXPECT_EQ(3005, a.GetStatus());
    EXPECT_EQ(2, a.GetSourceLine());
}

TEST(FileIOTest, MissingFileThrowsOpenFailed)
{
    CTestTempDir dir;
    CFileName missing(dir.File("missing.wav"));
    CFileIO io;
    try {
        // Reading a missing file throws code 1 with the path in the description and leaves the
        // object closed.
        io.Open(&missing, false, false);
        FAIL() << "no exception";
    } catch (const CFileIOException& e) {
        EXPECT_EQ(1, e.GetCode());
        EXPECT_EQ(missing.GetFullPath() + ": open failed: 1", e.GetDescription());
        EXPECT_EQ(3008, e.GetStatus());
    }
    EXPECT_FALSE(io.IsOpen());
    // "r+" needs an existing file too, and nothing may be created by the attempt.
    EXPECT_THROW(io.Open(&missing, true, false), CFileIOException);
    EXPECT_FALSE(missing.Exists());
    // A folder is not a file.
    CFileName folder(dir.Path());
    // Opening a folder throws instead of returning an open object.
    EXPECT_THROW(io.Open(&folder, false, false), CFileIOException);
}

// Anything but a regular file is refused at once: a FIFO without a writer would block the
// open for ever, and a device has no end to read to. Each open runs on its own thread so
// that a regression fails the test instead of hanging it (the writer end then frees it).
TEST(FileIOTest, NonRegularFilesAreRefusedWithoutWaiting)
{
    CTestTempDir dir;
    const std::string strFifo = dir.File("input.wav");
    // The FIFO is named like an audio file, so only the file type can make the open refuse it.
    ASSERT_EQ(0, ::mkfifo(strFifo.c_str(), 0600));
    struct Case {
        const char* pName;
        std::string strPath;
        bool bWrite;
        bool bCreate;
    } cases[] = {
        {"fifo read", strFifo, false, false},
        {"fifo read-write", strFifo, true, false},
        {"fifo create", strFifo, true, true},
        {"device", "/dev/null", false, false},
    };
    for (const Case& c : cases) {
        // The row is captured by reference; it stays valid because each iteration waits on the
        // future before moving on.
        auto result = std::async(std::launch::async, [&c]() {
            CFileName name(c.strPath);
            CFileIO io;
            try {
                io.Open(&name, c.bWrite, c.bCreate);
                return std::string("opened");
            } catch (const CFileIOException& e) {
                return e.GetDescription() + " " + std::to_string(e.GetStatus());
            }
        });
        // If the open is still waiting after five seconds, opening the write end without blocking
        // releases a reader stuck in open, so wait() ends and the failure is reported.
        if (result.wait_for(std::chrono::seconds(5)) != std::future_status::ready) {
            int nWriter = ::open(strFifo.c_str(), O_WRONLY | O_NONBLOCK);
            result.wait();
            if (nWriter >= 0)
                ::close(nWriter);
            ADD_FAILURE() << c.pName << ": the open waited for a writer";
            continue;
        }
        // Every case, /dev/null included, must throw the not-a-regular-file description with
        // status 3017.
        EXPECT_EQ(c.strPath + ": not a regular file: 0 3017", result.get()) << c.pName;
    }
    std::string strWhy;
    EXPECT_FALSE(CFileName(strFifo).CanFileBeOpened(&strWhy));
    // CanFileBeOpened refuses the FIFO with its own sentence rather than trying to open it.
    EXPECT_EQ("The file " + strFifo + " is not a regular file.", strWhy);
}

TEST(FileIOTest, ClosedFileThrowsFileClosed)
{
    CFileIO io;
    try {
        // On an object never opened, position and length calls throw code 2.
        io.SetPosition(10);
        FAIL() << "no exception";
    } catch (const CFileIOException& e) {
        EXPECT_EQ(2, e.GetCode());
        EXPECT_EQ(3015, e.GetStatus());
        EXPECT_EQ(":fFile closed: 0", e.GetDescription());
    }
    EXPECT_THROW(io.GetPosition(), CFileIOException);
    EXPECT_THROW(io.GetLength(), CFileIOException);
    unsigned char buffer[4] = {0};
    EXPECT_EQ(0u, io.Read(4, buffer));
    EXPECT_EQ(0u, io.Write(4, buffer));
    // Read and Write return 0 and Close returns 0 on a closed object instead of throwing.
    EXPECT_EQ(0, io.Close());
}

TEST(FileIOTest, WriteReadRoundTripAndModes)
{
    CTestTempDir dir;
    CFileName name(dir.File("data.bin"));
    {
        CFileIO io;
        // Open with write and create starts an empty file, so it returns the length 0.
        EXPECT_EQ(0u, io.Open(&name, true, true));
        EXPECT_EQ(name.GetFullPath(), io.GetOpenPath());
        const unsigned char bytes[6] = {1, 2, 3, 4, 5, 6};
        EXPECT_EQ(6u, io.Write(6, bytes));
        EXPECT_EQ(7u, io.WriteString("hello", true));
        // Six bytes, hello and a two-byte line ending make 13, matching both length and position.
        EXPECT_EQ(13u, io.GetLength());
        EXPECT_EQ(13u, io.GetPosition());
        // Read after write and write after read, with and without a seek between.
        io.SetPosition(2);
        unsigned char got[2] = {0, 0};
        EXPECT_EQ(2u, io.Read(2, got));
        EXPECT_EQ(3, got[0]);
        EXPECT_EQ(4, got[1]);
        const unsigned char nine = 9;
        EXPECT_EQ(1u, io.Write(1, &nine));
        EXPECT_EQ(5u, io.GetPosition());
        EXPECT_EQ(1u, io.Read(1, got));
        EXPECT_EQ(6, got[0]);
        EXPECT_EQ(0, io.PreAllocate(100));
        io.Close();
        EXPECT_FALSE(io.IsOpen());
        EXPECT_EQ("", io.GetOpenPath());
    }
    // PreAllocate returned 0, yet the closed file is still 13 bytes, so the reservation does not
    // change its length.
    EXPECT_EQ(13u, name.GetSize());
    {
        CFileIO io;
        // Opening an existing file returns its length.
        EXPECT_EQ(13u, io.Open(&name, false, false));
        unsigned char all[32];
        EXPECT_EQ(13u, io.Read(32, all)) << "a short read returns the count";
        // Byte 4 is the 9 written earlier, and bytes 6 to 12 are hello with its CR LF ending.
        EXPECT_EQ(9, all[4]);
        EXPECT_EQ(0, std::memcmp(all + 6, "hello\r\n", 7));
        EXPECT_EQ(0u, io.Write(1, all)) << "a read-only file writes nothing";
        // Reopening closes the first file.
        EXPECT_EQ(13u, io.Open(&name, true, false));
        io.SetPosition(13);
        // A null string with a line ending writes only the two ending bytes, growing the file from
        // 13 to 15.
        EXPECT_EQ(2u, io.WriteString(nullptr, true));
    }
    EXPECT_EQ(15u, name.GetSize());
    {
        CFileIO io;
        // The returned length 0 shows the existing 15 bytes were discarded on open.
        EXPECT_EQ(0u, io.Open(&name, true, true)) << "w+ truncates";
    }
    EXPECT_EQ(0u, name.GetSize());
}

TEST(DiskPathTest, CreateDeleteAndCopy)
{
    CTestTempDir dir;
    CDiskPath sub(dir.File("new"));
    EXPECT_FALSE(sub.Exists());
    EXPECT_EQ(0, sub.Create());
    EXPECT_TRUE(sub.Exists());
    // Create returns 0 only when it makes the folder; an existing folder, a missing parent and an
    // empty path all give 4020.
    EXPECT_EQ(4020, sub.Create()) << "already there";
    EXPECT_EQ(4020, CDiskPath(dir.File("a/b/c")).Create());
    EXPECT_EQ(4020, CDiskPath().Create());
    EXPECT_EQ(0, sub.DirDelete());
    EXPECT_FALSE(sub.Exists());
    // Deleting a missing folder reports an error, while an empty path returns 0.
    EXPECT_NE(0, sub.DirDelete());
    EXPECT_EQ(0, CDiskPath().DirDelete());

    CDiskPath a("/x"), b(a);
    EXPECT_TRUE(a == b);
    b.Set(std::string("/y"));
    EXPECT_TRUE(a != b);
    EXPECT_TRUE(CDiskPath().Empty());
}

TEST(DiskPathTest, TemporaryAndDatedFolders)
{
    CTestTempDir dir;
    CDiskPath tmp = CDiskPath::MakeTemporaryDirectory();
    ASSERT_FALSE(tmp.Empty());
    EXPECT_TRUE(tmp.Exists());
    // The temporary directory sits in the test folder as a slash, a fixed five-letter prefix and
    // six more characters, which makes the 12 added to the folder's length.
    EXPECT_EQ(dir.Path() + "/Plexo", tmp.GetFullPathString().substr(0, dir.Path().size() + 6));
    EXPECT_EQ(dir.Path().size() + 12, tmp.GetFullPathString().size());

    CDiskPath unique = tmp.CreateUniqueSubDirectory("Session");
    ASSERT_FALSE(unique.Empty());
    EXPECT_TRUE(unique.Exists());
    std::string strUnique = unique.GetFullPathString();
    // <tmp>/Session/YYYY_MM_DD/Audio_XXXXXX
    std::string strPrefix = tmp.GetFullPathString() + "/Session/";
    ASSERT_EQ(0u, strUnique.find(strPrefix));
    std::string strRest = strUnique.substr(strPrefix.size());
    // The rest after Session/ is a 10-character date, a slash and 12 characters, checked at the
    // date's underscore and at the slash.
    ASSERT_EQ(10u + 1 + 12, strRest.size()) << strRest;
    EXPECT_EQ('_', strRest[4]);
    EXPECT_EQ('/', strRest[10]);
    EXPECT_EQ("Audio_", strRest.substr(11, 6));
    CDiskPath second = tmp.CreateUniqueSubDirectory("Session");
    // A second call under the same name makes a different folder.
    EXPECT_FALSE(second == unique);

    // A file in the way makes creation fail.
    FILE* f = std::fopen((tmp.GetFullPathString() + "/blocked").c_str(), "w");
    ASSERT_NE(nullptr, f);
    std::fclose(f);
    // A file already named blocked stands where the folder must go, so the result is empty.
    EXPECT_TRUE(tmp.CreateUniqueSubDirectory("blocked").Empty());
}

TEST(DiskPathTest, RecursiveListingWithExtensionFilter)
{
    CTestTempDir dir;
    CDiskPath root(dir.Path() + "/");
    ASSERT_EQ(0, CDiskPath(dir.File("sub")).Create());
    ASSERT_EQ(0, CDiskPath(dir.File("sub.wav")).Create());
    WriteFile(dir.File("a.wav"), "");
    WriteFile(dir.File("b.WAV"), "");
    WriteFile(dir.File("c.aif"), "");
    WriteFile(dir.File("sub/d.wav"), "");

    std::set<std::string> wav;
    CFileName found;
    // Listing recurses and yields names relative to the root, such as sub/d.wav. The filter is
    // case-sensitive, leaving out b.WAV, and also matches folders, taking sub.wav.
    for (bool b = root.FirstFile(&found, "wav"); b; b = root.NextFile(&found)) {
        // Each found name carries the root itself as its folder.
        EXPECT_TRUE(found.GetPath() == root);
        wav.insert(found.GetName());
    }
    EXPECT_EQ((std::set<std::string>{"a.wav", "sub/d.wav", "sub.wav"}), wav);
    // Once the listing has ended, further calls keep returning false.
    EXPECT_FALSE(root.NextFile(&found)) << "an exhausted listing stays exhausted";

    std::set<std::string> all;
    for (bool b = root.FirstFile(&found, nullptr); b; b = root.NextFile(&found))
        all.insert(found.GetName());
    // Without a filter, folder entries such as sub are listed with the files.
    EXPECT_EQ((std::set<std::string>{"a.wav", "b.WAV", "c.aif", "sub", "sub/d.wav", "sub.wav"}),
              all);
    // Joining the root with a relative name rebuilds the full path under the test folder.
    EXPECT_EQ(dir.File("sub/d.wav"), CFileName(root, "sub/d.wav").GetFullPath());

    // Copying never copies a listing under way.
    ASSERT_TRUE(root.FirstFile(&found, nullptr));
    CDiskPath copy(root);
    // A copy made in mid-listing starts with none of its own, so NextFile returns false at once.
    EXPECT_FALSE(copy.NextFile(&found));
    CDiskPath assigned;
    // This only starts a listing on an empty path; its result is ignored.
    ASSERT_TRUE(assigned.FirstFile(&found, nullptr) || true);
    assigned = root;
    // Assignment drops the target's own listing and takes none from the source.
    EXPECT_FALSE(assigned.NextFile(&found));

    CDiskPath missing(dir.File("none"));
    // A missing folder yields no first entry.
    EXPECT_FALSE(missing.FirstFile(&found, nullptr));
}
