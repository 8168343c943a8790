/*
 * Wraps POSIX file access for the rest of the program. CFileIOException carries a failure code, a
 * value and a formatted text, and maps the code to a status. CDiskPath covers folders, unique
 * temporary folders and a recursive listing through a private iterator. CFileName splits a path
 * into folder and name and answers stat-based questions, deletes, moves and makes temporary files.
 * CFileIO keeps a stdio stream opened only on regular files; open, seek and length failures throw,
 * while reads and writes return byte counts.
 */
#include "foundation/FileIO.h"

#include "foundation/Assert.h"
#include "foundation/DebugLog.h"
#include "foundation/Status.h"
#include "foundation/StrUtils.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

// ---------------------------------------------------------------------------------------
// Exceptions

CCodeException::CCodeException(const char* pSourceFile, int nSourceLine,
                               const std::string& strDescription)
    : m_pSourceFile(pSourceFile ? pSourceFile : ""), m_nSourceLine(nSourceLine),
      m_strDescription(strDescription)
{}

namespace {

struct ExceptionDescription {
    int32_t nCode;
    const char* pFormat;
};

// Searched in order; code 10 and unknown codes fall back to the "unknown error" text.
const ExceptionDescription ExceptionDescriptions[10] = {
    {kFileOpenFailed, "%s: open failed: %d"},   {kFileClosed, "%s:fFile closed: %d"},
    {kFileSetPosition, "%s: set position: %d"}, {kFileGetPosition, "%s: get position: %d"},
    {kFileRead, "%s: file read: %d"},           {kFileWrite, "%s: file write: %d"},
    {kFileClose, "%s: file close: %d"},         {kFileLength, "%s: file length: %d"},
    {kFileDelete, "%s: cannot delete: %d"},     {kFileNotRegular, "%s: not a regular file: %d"},
};

// GetStatus indexes this table by code - 1, so entry k holds the status for code k + 1.
const int ExceptionStatus[11] = {kStatusFileOpen,     kStatusFileClosed,    kStatusFilePosition,
                                 kStatusFilePosition, kStatusFileRead,      kStatusFileWrite,
                                 kStatusFileDelete,   kStatusFilePosition,  kStatusFileDelete,
                                 kStatusAccessDenied, kStatusNotRegularFile};

// Fills "%s" with the name and "%d" with the value. Done by hand so that a name holding
// '%' and a 64-bit value are both printed as they are.
std::string FormatDescription(const char* pFormat, const std::string& strName, uint64_t nValue)
{
    std::string strOut;
    // Example: "%s: file read: %d" with the name "a.pth" and the value 5 gives "a.pth: file read:
    // 5". Any other '%', including one at the end, is copied as is.
    for (const char* p = pFormat; *p; ++p) {
        if (p[0] == '%' && p[1] == 's') {
            strOut += strName;
            ++p;
        } else if (p[0] == '%' && p[1] == 'd') {
            strOut += std::to_string(nValue);
            ++p;
        } else {
            strOut += *p;
        }
    }
    return strOut;
}

} // namespace

CFileIOException::CFileIOException(const std::string& strFileName, int32_t nCode, uint64_t nValue,
                                   const char* pSourceFile, int nSourceLine)
    : CCodeException(pSourceFile, nSourceLine, std::string()), m_strFileName(strFileName),
      m_nCode(nCode), m_nValue(nValue)
{
    // The base is built with an empty text, then the text is filled from the code and the value.
    SetDescription(strFileName, nCode, nValue);
}

void CFileIOException::SetDescription(const std::string& strFileName, int32_t nCode,
                                      uint64_t nValue)
{
    // The first table entry with a matching code wins; otherwise the unknown-error format is used.
    const char* pFormat = "%s: unknown error: %d";
    for (const ExceptionDescription& d : ExceptionDescriptions) {
        if (d.nCode == nCode) {
            pFormat = d.pFormat;
            break;
        }
    }
    m_strDescription = FormatDescription(pFormat, strFileName, nValue);
}

int CFileIOException::GetStatus() const
{
    // Codes outside 1..11 map to kStatusFileUnknown.
    if (m_nCode >= 1 && m_nCode <= 11)
        return ExceptionStatus[m_nCode - 1];
    return kStatusFileUnknown;
}

// ---------------------------------------------------------------------------------------
// Folders

std::string GetTemporaryFolderPath()
{
    const char* pTmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. Trailing slashes are trimmed but a lone "/" is
    // kept; "/var/tmp//" becomes "/var/tmp".
    std::string strTmp = (pTmp && *pTmp) ? pTmp : "/tmp";
    while (strTmp.size() > 1 && strTmp.back() == '/')
        strTmp.pop_back();
    return strTmp;
}

// The state of one recursive listing.
class CDiskPathIterator {
public:
    // A null extension lists every entry, folders included. Otherwise the text after the last dot
    // must match exactly, case included; "a.b.pth" matches "pth", and a name without a dot has the
    // empty extension.
    CDiskPathIterator(const std::string& strRoot, const char* pExtension)
        : m_Root(strRoot), m_bAllEntries(pExtension == nullptr),
          m_strExtension(pExtension ? pExtension : "")
    {
        std::error_code ec;
        m_It = fs::recursive_directory_iterator(m_Root,
                                                fs::directory_options::skip_permission_denied, ec);
        // A root that cannot be listed gives an end iterator, so Next returns false at once.
        if (ec)
            m_It = fs::recursive_directory_iterator();
        m_bStarted = false;
    }

    // The next wanted entry's path relative to the root, or false when exhausted.
    bool Next(std::string* pRelative)
    {
        std::error_code ec;
        const fs::recursive_directory_iterator end;
        while (m_It != end) {
            // The first call examines the starting entry; later calls advance first. An error
            // while advancing ends the listing.
            if (m_bStarted) {
                m_It.increment(ec);
                if (ec) {
                    m_It = end;
                    return false;
                }
                if (m_It == end)
                    return false;
            }
            m_bStarted = true;
            const fs::path& entry = m_It->path();
            std::string strName = entry.filename().string();
            if (!m_bAllEntries) {
                std::size_t nDot = strName.rfind('.');
                std::string strExt = nDot == std::string::npos ? "" : strName.substr(nDot + 1);
                if (strExt != m_strExtension)
                    continue;
            }
            *pRelative = entry.lexically_relative(m_Root).string();
            return true;
        }
        return false;
    }

private:
    fs::path m_Root;
    bool m_bAllEntries;
    std::string m_strExtension;
    fs::recursive_directory_iterator m_It;
    bool m_bStarted;
};

CDiskPath::CDiskPath() = default;

CDiskPath::CDiskPath(const std::string& strPath) : m_strPath(strPath)
{}

CDiskPath::CDiskPath(const char* pPath) : m_strPath(pPath ? pPath : "")
{}

CDiskPath::CDiskPath(const CDiskPath& other) : m_strPath(other.m_strPath)
{}

CDiskPath& CDiskPath::operator=(const CDiskPath& other)
{
    if (this != &other) {
        m_strPath = other.m_strPath;
        // A listing in progress belongs to the old path and is dropped.
        m_pIterator.reset();
    }
    return *this;
}

CDiskPath::~CDiskPath() = default;

bool CDiskPath::Exists() const
{
    struct stat st;
    return !m_strPath.empty() && ::stat(m_strPath.c_str(), &st) == 0;
}

int CDiskPath::Create() const
{
    // Makes one level only, with mode 0777 before the umask. An existing folder is reported as
    // failure too.
    if (m_strPath.empty() || ::mkdir(m_strPath.c_str(), 0777) != 0)
        return kStatusCannotMakeFolder;
    return 0;
}

int CDiskPath::DirDelete() const
{
    if (m_strPath.empty())
        return 0;
    // Returns rmdir's result, 0 or -1; only an empty folder can be removed.
    return ::rmdir(m_strPath.c_str());
}

namespace {

// mkdtemp on "<folder>/<template>"; the made folder or the empty string.
std::string MakeUniqueFolder(const std::string& strFolder, const char* pTemplate)
{
    std::string strTemplate = AddPath(strFolder, pTemplate);
    std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
    // mkdtemp rewrites the trailing XXXXXX in place, so the buffer must be writable and
    // zero-terminated; the padding supplies the terminator.
    buffer.resize(strTemplate.size() + 10, '\0');
    if (::mkdtemp(buffer.data()) == nullptr)
        return std::string();
    return std::string(buffer.data());
}

} // namespace

CDiskPath CDiskPath::MakeTemporaryDirectory()
{
    return CDiskPath(MakeUniqueFolder(GetTemporaryFolderPath(), "PlexoXXXXXX"));
}

CDiskPath CDiskPath::CreateUniqueSubDirectory(const char* pName) const
{
    char date[32];
    std::time_t now = std::time(nullptr);
    struct tm local;
    if (::localtime_r(&now, &local) == nullptr ||
        std::strftime(date, sizeof date, "%Y_%m_%d", &local) == 0)
        return CDiskPath();
    // The folder is made as <path>/<name>/<year_month_day>, so one dated folder collects a day's
    // unique subfolders.
    std::string strDated = AddPath(AddPath(m_strPath, pName ? pName : ""), date);
    std::error_code ec;
    if (!fs::is_directory(strDated, ec)) {
        // Creates any missing levels. An empty path is returned when the folder cannot be made.
        fs::create_directories(strDated, ec);
        if (ec || !fs::is_directory(strDated, ec))
            return CDiskPath();
    }
    return CDiskPath(MakeUniqueFolder(strDated, "Audio_XXXXXX"));
}

bool CDiskPath::FirstFile(CFileName* pFound, const char* pExtension)
{
    // Starts a new listing, replacing any listing in progress.
    m_pIterator.reset(new CDiskPathIterator(m_strPath, pExtension));
    return NextFile(pFound);
}

bool CDiskPath::NextFile(CFileName* pFound)
{
    if (!m_pIterator)
        return false;
    std::string strRelative;
    if (!m_pIterator->Next(&strRelative)) {
        // At the end the listing is dropped, so NextFile keeps returning false until FirstFile
        // starts over.
        m_pIterator.reset();
        return false;
    }
    CDiskPath folder(m_strPath);
    *pFound = CFileName(folder, strRelative);
    return true;
}

// ---------------------------------------------------------------------------------------
// File names

CFileName::CFileName() = default;

CFileName::CFileName(const CFileName& other) : m_strName(other.m_strName), m_Path(other.m_Path)
{}

CFileName::CFileName(const std::string& strFullPath)
{
    // Splits at the last '/'. For example, "/a/b.txt" gives folder "/a" and name "b.txt". A path
    // without '/' has an empty folder, and a trailing '/' leaves an empty name.
    std::size_t nSlash = strFullPath.rfind('/');
    if (nSlash == std::string::npos) {
        m_strName = strFullPath;
    } else {
        m_strName = strFullPath.substr(nSlash + 1);
        // A file in the root keeps "/" as its folder, or its full path would turn relative.
        m_Path.Set(nSlash == 0 ? std::string("/") : strFullPath.substr(0, nSlash));
    }
}

CFileName::CFileName(const char* pFullPath) : CFileName(std::string(pFullPath ? pFullPath : ""))
{}

CFileName::CFileName(const CDiskPath& path, const std::string& strName)
    : m_strName(strName), m_Path(path)
{}

CFileName::CFileName(const CDiskPath& path, const char* pName)
    : m_strName(pName ? pName : ""), m_Path(path)
{}

CFileName& CFileName::operator=(const CFileName& other)
{
    if (this != &other) {
        m_strName = other.m_strName;
        m_Path = other.m_Path;
    }
    return *this;
}

std::string CFileName::GetFullPath() const
{
    // An empty folder gives the bare name, and a folder already ending in '/' gets no second one.
    const std::string& strFolder = m_Path.GetFullPathString();
    if (strFolder.empty())
        return m_strName;
    if (strFolder.back() == '/')
        return strFolder + m_strName;
    return strFolder + "/" + m_strName;
}

std::string CFileName::GetURL() const
{
    std::string strPath = GetFullPath();
    std::string strOut = "file://localhost/";
    std::size_t nStart = (!strPath.empty() && strPath[0] == '/') ? 1 : 0;
    for (std::size_t i = nStart; i < strPath.size(); ++i) {
        char c = strPath[i];
        if (c == ':')
            continue;
        strOut += (c == '\\') ? '/' : c;
    }
    return strOut;
}

std::string CFileName::GetExtension() const
{
    // Only the text after the last dot; "a.tar.gz" gives "gz", and a name without a dot gives an
    // empty string.
    std::size_t nDot = m_strName.rfind('.');
    return nDot == std::string::npos ? std::string() : m_strName.substr(nDot + 1);
}

bool CFileName::Exists() const
{
    struct stat st;
    std::string strPath = GetFullPath();
    return !strPath.empty() && ::stat(strPath.c_str(), &st) == 0;
}

uint64_t CFileName::GetSize() const
{
    struct stat st;
    std::string strPath = GetFullPath();
    if (strPath.empty() || ::stat(strPath.c_str(), &st) != 0)
        return 0;
    // A missing file or an empty path gives 0, the same as an empty file.
    return static_cast<uint64_t>(st.st_size);
}

bool CFileName::Busy() const
{
    // No busy attribute here: a file counts as busy while another process holds a
    // conflicting lock on it.
    std::string strPath = GetFullPath();
    if (strPath.empty())
        return false;
    int fd = ::open(strPath.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct flock lock;
    std::memset(&lock, 0, sizeof lock);
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    // F_GETLK reports whether a write lock on the whole file would be blocked. Only fcntl-style
    // record locks held by other processes show up, and a file that cannot be opened counts as not
    // busy.
    bool bBusy = ::fcntl(fd, F_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    ::close(fd);
    return bBusy;
}

int CFileName::FileDelete() const
{
    std::string strPath = GetFullPath();
    if (!strPath.empty())
        ::unlink(strPath.c_str());
    // Always returns 0; callers check Exists to learn whether the file went.
    return 0;
}

bool CFileName::RenameFile(const char* pNewFullPath) const
{
    std::string strOld = GetFullPath();
    std::string strNew = pNewFullPath ? pNewFullPath : "";
    // Like a file manager's move: never replace an existing file, and copy across file
    // systems when a plain rename cannot.
    std::error_code ec;
    if (strNew.empty()) {
        ec = std::make_error_code(std::errc::invalid_argument);
    } else if (fs::exists(fs::symlink_status(strNew, ec))) {
        ec = std::make_error_code(std::errc::file_exists);
    } else {
        ec.clear();
        if (::rename(strOld.c_str(), strNew.c_str()) != 0) {
            // Across file systems the file is copied and then the source removed. If the removal
            // fails, false is returned although the copy remains.
            if (errno == EXDEV) {
                fs::copy_file(strOld, strNew, fs::copy_options::none, ec);
                std::error_code ecCleanUp;
                if (!ec)
                    fs::remove(strOld, ec);
                else
                    fs::remove(strNew, ecCleanUp); // no half-copied file left behind
            } else {
                // errno is read straight after rename, before any other call can change it.
                ec = std::error_code(errno, std::generic_category());
            }
        }
    }
    if (ec) {
        SystemLog("MoveFiles: %s - %s", strOld.c_str(), ec.message().c_str());
        return false;
    }
    return true;
}

double CFileName::GetModificationDateTime() const
{
    struct stat st;
    std::string strPath = GetFullPath();
    if (strPath.empty() || ::stat(strPath.c_str(), &st) != 0)
        return 0.0;
    // Seconds since the epoch, with nanoseconds as the fraction. A missing file gives 0.0.
    return static_cast<double>(st.st_mtim.tv_sec) + st.st_mtim.tv_nsec * 1e-9;
}

void CFileName::SetModificationDateTime(double dSeconds) const
{
    std::string strPath = GetFullPath();
    struct timespec times[2];
    times[0].tv_sec = 0;
    // UTIME_OMIT leaves the access time untouched; only the modification time is set.
    times[0].tv_nsec = UTIME_OMIT;
    double dWhole = static_cast<double>(static_cast<long long>(dSeconds));
    // Rounds toward minus infinity so the nanoseconds stay non-negative. For example, -1.25 gives
    // tv_sec -2 and tv_nsec 750000000.
    if (dWhole > dSeconds)
        dWhole -= 1.0;
    times[1].tv_sec = static_cast<time_t>(dWhole);
    times[1].tv_nsec = static_cast<long>((dSeconds - dWhole) * 1e9);
    // Keeps rounding in the fraction from reaching a full second, which utimensat would refuse.
    if (times[1].tv_nsec > 999999999)
        times[1].tv_nsec = 999999999;
    if (::utimensat(AT_FDCWD, strPath.c_str(), times, 0) != 0)
        SystemLog("SetModificationDateTime: %s - %s", strPath.c_str(), std::strerror(errno));
}

void CFileName::SetCreatorType(unsigned long, unsigned long) const
{}

namespace {

std::string ChooseTemporaryFolder(const CDiskPath* pFolder)
{
    if (pFolder == nullptr)
        return GetTemporaryFolderPath();
    // A given folder that is empty or missing falls back to /tmp, not to TMPDIR.
    if (!pFolder->Empty() && pFolder->Exists())
        return pFolder->GetFullPathString();
    return "/tmp";
}

// mkstemps on "<folder>/<template>" keeping nSuffix characters; closes the new file at
// once and returns its name, or an empty name.
CFileName MakeUniqueFile(const CDiskPath* pFolder, const std::string& strTemplate, int nSuffix)
{
    std::string strFull = AddPath(ChooseTemporaryFolder(pFolder), strTemplate);
    std::vector<char> buffer(strFull.begin(), strFull.end());
    buffer.resize(strFull.size() + 10, '\0');
    // mkstemps keeps the last nSuffix characters fixed and replaces the XXXXXX before them. For
    // example, prefix "take" and extension "wav" give "takeXXXXXX.wav" with a suffix of 4. The
    // file is created empty and stays on disk after being closed.
    int fd = nSuffix > 0 ? ::mkstemps(buffer.data(), nSuffix) : ::mkstemp(buffer.data());
    if (fd < 0)
        return CFileName();
    ::close(fd);
    return CFileName(std::string(buffer.data()));
}

} // namespace

CFileName CFileName::MakeTemporaryFileName(const CDiskPath* pFolder)
{
    return MakeUniqueFile(pFolder, "Tamberline.XXXXXX", 0);
}

CFileName CFileName::MakeTemporaryFileName(const CDiskPath* pFolder, const char* pPrefix,
                                           const char* pExtension)
{
    std::string strPrefix = pPrefix ? pPrefix : "";
    std::string strExtension = pExtension ? pExtension : "";
    return MakeUniqueFile(pFolder, strPrefix + "XXXXXX." + strExtension,
                          static_cast<int>(strExtension.size()) + 1);
}

bool CFileName::CanFileBeOpened(std::string* pWhy) const
{
    CFileIO file;
    try {
        // A plain read-only open; on failure the reason is worked out afterwards with stat.
        file.Open(this, false, false);
        file.Close();
        return true;
    } catch (const CFileIOException& e) {
        std::string strPath = GetFullPath();
        struct stat st;
        std::string strWhy;
        if (::stat(strPath.c_str(), &st) == 0) {
            if (S_ISDIR(st.st_mode))
                strWhy = "Cannot open " + strPath + " is a directory.";
            else if (e.GetCode() == kFileNotRegular)
                strWhy = "The file " + strPath + " is not a regular file.";
            else if (Busy())
                strWhy = "The file " + strPath + " is busy.";
            else
                strWhy = "The file " + strPath +
                         " exists but cannot be opened. Error: " + std::to_string(e.GetStatus());
        } else {
            // Any stat failure, including one caused by permissions on the folder, is reported as
            // a missing file.
            strWhy = "The file " + strPath + " does not exists.";
        }
        if (pWhy)
            *pWhy = strWhy;
        return false;
    }
}

void CFileName::Clean()
{
    // Only the name part is changed; '/' is left as it is.
    for (char& c : m_strName) {
        switch (c) {
        case '"':
        case '*':
        case ':':
        case '<':
        case '>':
        case '?':
        case '\\':
        case '|':
            c = '_';
            break;
        default:
            break;
        }
    }
}

// ---------------------------------------------------------------------------------------
// Raw files

namespace {
// Records the last transfer because a stdio update stream needs a positioning call between a write
// and a following read, and the reverse.
enum { kTransferNone = 0, kTransferRead = 1, kTransferWrite = 2 };
}

CFileIO::CFileIO() : m_pFile(nullptr), m_nLastTransfer(kTransferNone)
{}

CFileIO::~CFileIO()
{
    CFileIO::Close();
}

unsigned long CFileIO::Open(const CFileName* pFile, bool bWrite, bool bCreate)
{
    MIRRIN_ASSERT(pFile != nullptr);
    Close();
    std::string strPath = pFile->GetFullPath();
    // Without write: read-only. With write and create: the file is truncated by O_TRUNC. With
    // write only: the file must exist.
    const char* pMode = !bWrite ? "r" : (bCreate ? "w+" : "r+");
    const int nFlags = !bWrite ? O_RDONLY : (bCreate ? O_RDWR | O_CREAT | O_TRUNC : O_RDWR);
    // Opened without blocking and looked at before the stream is made: a FIFO would
    // otherwise wait for a writer for ever, and a device would never reach its end.
    int nFd = strPath.empty() ? -1 : ::open(strPath.c_str(), nFlags | O_NONBLOCK, 0666);
    if (nFd < 0)
        THROW_FILE_EXCEPTION(strPath, kFileOpenFailed, 1);
    struct stat st;
    // A descriptor that cannot be examined, or a folder, is reported as an open failure with value
    // 1.
    if (::fstat(nFd, &st) != 0 || S_ISDIR(st.st_mode)) {
        ::close(nFd);
        THROW_FILE_EXCEPTION(strPath, kFileOpenFailed, 1);
    }
    // Other non-regular files, such as FIFOs and devices, are refused with kFileNotRegular and
    // value 0.
    if (!S_ISREG(st.st_mode)) {
        ::close(nFd);
        THROW_FILE_EXCEPTION(strPath, kFileNotRegular, 0);
    }
    const int nFdFlags = ::fcntl(nFd, F_GETFL);
    FILE* pStream = nullptr;
    // O_NONBLOCK is cleared before the stream is made, so reads and writes through the stream
    // block normally.
    if (nFdFlags != -1 && ::fcntl(nFd, F_SETFL, nFdFlags & ~O_NONBLOCK) != -1)
        pStream = ::fdopen(nFd, pMode);
    if (pStream == nullptr) {
        ::close(nFd);
        THROW_FILE_EXCEPTION(strPath, kFileOpenFailed, 1);
    }
    m_pFile = pStream;
    m_strPath = strPath;
    m_nLastTransfer = kTransferNone;
    // Returns the file size at open, taken from fstat.
    return static_cast<unsigned long>(st.st_size);
}

int CFileIO::Close()
{
    if (m_pFile != nullptr) {
        std::fclose(m_pFile);
        m_pFile = nullptr;
    }
    m_strPath.clear();
    m_nLastTransfer = kTransferNone;
    return 0;
}

bool CFileIO::IsOpen() const
{
    return m_pFile != nullptr;
}

void CFileIO::SetPosition(unsigned long nOffset)
{
    if (m_pFile == nullptr)
        THROW_FILE_EXCEPTION(m_strPath, kFileClosed, 0);
    // Offsets that do not fit a signed 64-bit off_t are refused before the cast. A seek also meets
    // the stdio positioning rule, so the last transfer is reset.
    if (nOffset > static_cast<unsigned long>(INT64_MAX) ||
        ::fseeko(m_pFile, static_cast<off_t>(nOffset), SEEK_SET) != 0)
        THROW_FILE_EXCEPTION(m_strPath, kFileSetPosition, 1);
    m_nLastTransfer = kTransferNone;
}

unsigned long CFileIO::GetPosition()
{
    if (m_pFile == nullptr)
        THROW_FILE_EXCEPTION(m_strPath, kFileClosed, 0);
    off_t nPos = ::ftello(m_pFile);
    if (nPos < 0)
        THROW_FILE_EXCEPTION(m_strPath, kFileGetPosition, 1);
    return static_cast<unsigned long>(nPos);
}

unsigned long CFileIO::GetLength()
{
    if (m_pFile == nullptr)
        THROW_FILE_EXCEPTION(m_strPath, kFileClosed, 0);
    // Seeks to the end and back, so the current position is preserved. An error in either seek
    // throws kFileLength.
    off_t nPos = ::ftello(m_pFile);
    if (nPos < 0 || ::fseeko(m_pFile, 0, SEEK_END) != 0)
        THROW_FILE_EXCEPTION(m_strPath, kFileLength, 1);
    off_t nEnd = ::ftello(m_pFile);
    if (::fseeko(m_pFile, nPos, SEEK_SET) != 0 || nEnd < 0)
        THROW_FILE_EXCEPTION(m_strPath, kFileLength, 1);
    m_nLastTransfer = kTransferNone;
    return static_cast<unsigned long>(nEnd);
}

unsigned long CFileIO::Read(unsigned long n, unsigned char* pBuffer)
{
    if (m_pFile == nullptr || n == 0)
        return 0;
    // A zero-length seek stands in for the positioning call needed after a write.
    if (m_nLastTransfer == kTransferWrite)
        ::fseeko(m_pFile, 0, SEEK_CUR);
    m_nLastTransfer = kTransferRead;
    // A short count on end of file or error; nothing is thrown.
    return static_cast<unsigned long>(std::fread(pBuffer, 1, n, m_pFile));
}

unsigned long CFileIO::Write(unsigned long n, const unsigned char* pBuffer)
{
    if (m_pFile == nullptr || n == 0)
        return 0;
    if (m_nLastTransfer == kTransferRead)
        ::fseeko(m_pFile, 0, SEEK_CUR);
    m_nLastTransfer = kTransferWrite;
    return static_cast<unsigned long>(std::fwrite(pBuffer, 1, n, m_pFile));
}

unsigned long CFileIO::WriteString(const char* pText, bool bNewLine)
{
    unsigned long nWritten = 0;
    if (pText != nullptr)
        nWritten += Write(std::strlen(pText), reinterpret_cast<const unsigned char*>(pText));
    // The newline is written as CR LF. The result counts all bytes written, the newline included.
    if (bNewLine)
        nWritten += Write(2, reinterpret_cast<const unsigned char*>("\r\n"));
    return nWritten;
}

long CFileIO::PreAllocate(long)
{
    // Does nothing and reports 0.
    return 0;
}

int CFileIO::SetFileCreatorType(const CFileName*, unsigned long, unsigned long)
{
    // Does nothing and reports success.
    return 0;
}
