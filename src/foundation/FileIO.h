// File names, folders, raw file access and the file exceptions.
//
// Paths are POSIX paths in UTF-8 with '/' as the separator. Platform strings are
// std::string here: every "CFString" operation returns a plain UTF-8 std::string.
//
// CFileIO throws CFileIOException for a failed open, seek or tell and for a position or
// length request on a closed file; the audio-file and data-file classes catch it inside
// each operation and return CFileIOException::GetStatus(). File-system queries (Exists,
// GetSize, Busy, GetModificationDateTime) never throw. None of these classes locks
// anything: a value is used by one thread at a time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

class CDiskPathIterator;
class CFileName;

// Base of every exception that the file classes throw: where it was raised and the text
// shown to the user. A plain value class.
class CCodeException {
public:
    CCodeException() = default;
    CCodeException(const char* pSourceFile, int nSourceLine, const std::string& strDescription);

    const char* GetSourceFile() const { return m_pSourceFile; }
    int GetSourceLine() const { return m_nSourceLine; }
    const std::string& GetDescription() const { return m_strDescription; }
    void SetDescription(const std::string& strDescription) { m_strDescription = strDescription; }

protected:
    const char* m_pSourceFile = "";
    int32_t m_nSourceLine = 0;
    std::string m_strDescription;
};

enum FileExceptionCode : int32_t {
    kFileOpenFailed = 1,  // "%s: open failed: %d", status 3008
    kFileClosed = 2,      // "%s:fFile closed: %d", status 3015
    kFileSetPosition = 3, // "%s: set position: %d", status 3010
    kFileGetPosition = 4, // "%s: get position: %d", status 3010
    kFileRead = 5,        // "%s: file read: %d", status 3005
    kFileWrite = 6,       // "%s: file write: %d", status 3006
    kFileClose = 7,       // "%s: file close: %d", status 3009
    kFileLength = 8,      // "%s: file length: %d", status 3010
    kFileDelete = 9,      // "%s: cannot delete: %d", status 3009
    kFileUnknown = 10,    // "%s: unknown error: %d", status 4009
    kFileNotRegular = 11  // "%s: not a regular file: %d", status kStatusNotRegularFile
};

class CFileIOException : public CCodeException {
public:
    // nValue is printed into the description: 1 for a failed system call, 0 for a file
    // that is not open.
    CFileIOException(const std::string& strFileName, int32_t nCode, uint64_t nValue,
                     const char* pSourceFile, int nSourceLine);

    // Composes the description from the table of formats; an unknown code gives
    // "%s: unknown error: %d".
    void SetDescription(const std::string& strFileName, int32_t nCode, uint64_t nValue);

    // 3008, 3015, 3010, 3010, 3005, 3006, 3009, 3010, 3009, 4009 for codes 1..10,
    // kStatusNotRegularFile for code 11; 3002 for any other code.
    int GetStatus() const;

    const std::string& GetFileName() const { return m_strFileName; }
    int32_t GetCode() const { return m_nCode; }
    uint64_t GetValue() const { return m_nValue; }

private:
    std::string m_strFileName;
    int32_t m_nCode;
    uint64_t m_nValue;
};

// Throws a CFileIOException naming the current source file and line.
#define THROW_FILE_EXCEPTION(name, code, value)                                                    \
    throw CFileIOException((name), (code), (value), __FILE__, __LINE__)

// A folder. Copying copies the path, never a listing under way.
class CDiskPath {
public:
    CDiskPath();
    explicit CDiskPath(const std::string& strPath);
    explicit CDiskPath(const char* pPath);
    CDiskPath(const CDiskPath& other);
    CDiskPath& operator=(const CDiskPath& other);
    ~CDiskPath();

    bool Empty() const { return m_strPath.empty(); }
    void Set(const std::string* pPath) { m_strPath = *pPath; }
    void Set(const std::string& strPath) { m_strPath = strPath; }
    const std::string& GetFullPathString() const { return m_strPath; }
    std::string GetFullPathCFString() const { return m_strPath; }

    bool operator==(const CDiskPath& other) const { return m_strPath == other.m_strPath; }
    bool operator!=(const CDiskPath& other) const { return m_strPath != other.m_strPath; }

    // True when the path names an existing file or folder.
    bool Exists() const;
    // Creates the folder (0777 less the process mask): 0, or 4020 when it cannot be made.
    int Create() const;
    // Removes the (empty) folder: the system call's result, 0 on success. An empty path
    // does nothing and returns 0.
    int DirDelete() const;

    // A new, uniquely named folder "PlexoXXXXXX" in the temporary folder ($TMPDIR, else
    // /tmp); the empty path when it cannot be made.
    static CDiskPath MakeTemporaryDirectory();
    // Makes <this>/<pName>/<YYYY_MM_DD> (with all missing folders) and inside it a new
    // unique folder "Audio_XXXXXX", which it returns; the empty path on failure.
    CDiskPath CreateUniqueSubDirectory(const char* pName) const;

    // Recursive listing. FirstFile discards any listing under way. With pExtension not
    // null only entries whose extension equals it exactly are returned; with null every
    // entry, folders included. The found name is the path relative to this folder.
    // False (and the listing released) when exhausted.
    bool FirstFile(CFileName* pFound, const char* pExtension);
    bool NextFile(CFileName* pFound);
    void CloseFileFind() {}

private:
    std::string m_strPath;
    std::unique_ptr<CDiskPathIterator> m_pIterator;
};

// A file: a folder and a name. The full path is folder + "/" + name, the "/" added only
// when the folder is not empty and does not already end in '/'.
class CFileName {
public:
    CFileName();
    CFileName(const CFileName& other);
    // From a full path: the text after the last '/' is the name, the text before it the
    // folder; a path without '/' is a name with an empty folder.
    explicit CFileName(const std::string& strFullPath);
    explicit CFileName(const char* pFullPath);
    CFileName(const CDiskPath& path, const std::string& strName);
    CFileName(const CDiskPath& path, const char* pName);
    CFileName& operator=(const CFileName& other);

    const std::string& GetName() const { return m_strName; }
    const CDiskPath& GetPath() const { return m_Path; }
    void SetName(const std::string& strName) { m_strName = strName; }
    void SetPath(const CDiskPath& path) { m_Path = path; }

    std::string GetFullPath() const;
    std::string GetFullPathString() const { return GetFullPath(); }
    std::string GetFullPathCFString() const { return GetFullPath(); }
    std::string GetNameCFString() const { return m_strName; }
    // "file://localhost/" + the full path without its leading '/', every ':' removed and
    // every '\' turned into '/'.
    std::string GetURL() const;
    // The text after the last '.' of the name; empty when there is none.
    std::string GetExtension() const;

    // True when both the folder and the name are empty.
    bool Empty() const { return m_Path.Empty() && m_strName.empty(); }
    // Byte comparison (case-sensitive) of folder and name.
    bool operator==(const CFileName& other) const
    {
        return m_Path == other.m_Path && m_strName == other.m_strName;
    }
    bool operator!=(const CFileName& other) const { return !(*this == other); }

    bool Exists() const;
    // Size in bytes; 0 when the attributes cannot be read.
    uint64_t GetSize() const;
    // True while another process holds a lock on the file; false when it is missing.
    bool Busy() const;
    // Removes the file (nothing for an empty name); always 0.
    int FileDelete() const;
    // Moves the file to pNewFullPath (also across file systems); on failure logs
    // "MoveFiles: <old> - <reason>" and returns false. This object keeps its old name.
    bool RenameFile(const char* pNewFullPath) const;
    // Seconds since 1 January 1970; 0.0 when the attributes cannot be read.
    double GetModificationDateTime() const;
    void SetModificationDateTime(double dSeconds) const;
    // Creator and type codes do not exist on this platform: does nothing.
    void SetCreatorType(unsigned long nCreator, unsigned long nType) const;

    // A new empty file "Tamberline.XXXXXX" made atomically in pFolder (null: the
    // temporary folder, $TMPDIR else /tmp; a folder that does not exist: /tmp). The file
    // exists, empty, on return. An empty CFileName when creation fails.
    static CFileName MakeTemporaryFileName(const CDiskPath* pFolder);
    // The same with the template "<prefix>XXXXXX.<extension>".
    static CFileName MakeTemporaryFileName(const CDiskPath* pFolder, const char* pPrefix,
                                           const char* pExtension);

    // True when the file opens for reading. Otherwise false with the reason in *pWhy:
    // "Cannot open P is a directory.", "The file P is busy.",
    // "The file P is not a regular file.",
    // "The file P exists but cannot be opened. Error: <status>" or
    // "The file P does not exists.".
    bool CanFileBeOpened(std::string* pWhy) const;

    // Replaces each of " * : < > ? \ | in the name by '_'.
    void Clean();

private:
    std::string m_strName;
    CDiskPath m_Path;
};

// A raw file handle over the C library's buffered streams. Base of CUniversalFile.
// Open, SetPosition, GetPosition and GetLength may throw CFileIOException; the other
// operations never throw. The destructor closes the file.
class CFileIO {
public:
    CFileIO();
    virtual ~CFileIO();

    CFileIO(const CFileIO&) = delete;
    CFileIO& operator=(const CFileIO&) = delete;

    // Closes any open file, then opens with "r" (write false), "r+" (write, not create:
    // the file must exist) or "w+" (write and create: created or truncated). Returns the
    // file's length. Failure throws code 1, value 1; a path that names anything but a
    // regular file or a folder (a FIFO, a device, a socket) throws code 11, value 0, without
    // waiting for a writer and without reading a byte.
    virtual unsigned long Open(const CFileName* pFile, bool bWrite, bool bCreate);
    // Closes the stream if open and clears the recorded path; never throws. Returns 0.
    virtual int Close();
    virtual bool IsOpen() const;
    // Absolute seek. Not open: code 2, value 0; failure: code 3, value 1.
    virtual void SetPosition(unsigned long nOffset);
    // Not open: code 2, value 0; failure: code 4, value 1.
    virtual unsigned long GetPosition();
    // Seeks to the end and back. Not open: code 2, value 0; failure: code 8, value 1.
    virtual unsigned long GetLength();
    // Transfer up to n bytes at the current offset; return the count transferred (0 when
    // the file is not open).
    virtual unsigned long Read(unsigned long n, unsigned char* pBuffer);
    virtual unsigned long Write(unsigned long n, const unsigned char* pBuffer);
    // Writes the text without its terminator and, with bNewLine, "\r\n". Returns the
    // total bytes written.
    virtual unsigned long WriteString(const char* pText, bool bNewLine);
    // Does nothing; 0.
    virtual long PreAllocate(long nBytes);

    // Creator and type codes do not exist on this platform: does nothing, 0.
    static int SetFileCreatorType(const CFileName* pFile, unsigned long nCreator,
                                  unsigned long nType);

    // Full path of the open file; empty when closed.
    const std::string& GetOpenPath() const { return m_strPath; }

protected:
    FILE* m_pFile;
    std::string m_strPath;

private:
    // The C library requires a seek between a read and a following write (and back);
    // the last transfer's direction is kept so that Read and Write can insert one.
    int m_nLastTransfer;
};

// The user's temporary folder: $TMPDIR when set and not empty, else "/tmp"; no trailing
// separator.
std::string GetTemporaryFolderPath();
