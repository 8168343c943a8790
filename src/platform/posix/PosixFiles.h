// Folders, permissions, renames and child processes, as a workstation's file system and
// process table offer them. Everything above the platform reaches the operating system's
// folders and processes through here. Used by one thread.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace mirrin_posix {

// True when strPath names an existing folder (not a file, not a dangling link).
bool IsFolder(const std::string& strPath);

// True when something exists at strPath.
bool PathExists(const std::string& strPath);

// What is at a path, following links.
enum PathKind { kPathMissing, kPathRegularFile, kPathFolder, kPathOther };
PathKind GetPathKind(const std::string& strPath);

// True when both paths name one existing file (the same device and inode), however they
// are spelt.
bool IsSameFile(const std::string& strA, const std::string& strB);

// Makes the folder strPath with any missing folders above it; pMade receives the folders
// it made, outermost first, so that a caller can remove them again. A folder that another
// process makes at the same moment counts as there. False with *pError set on failure
// (what was made stays listed in pMade).
bool MakeFolders(const std::string& strPath, std::vector<std::string>* pMade, std::string* pError);

// Removes the folders MakeFolders listed, innermost first; folders no longer empty stay.
void RemoveFolders(const std::vector<std::string>& made);

// Gives a file the permissions a newly created file gets (0666 less the process's mask):
// temporary files are made private, results are not.
bool SetUsualPermissions(const std::string& strPath);

// Renames strFrom to strTo within one file system, replacing strTo. False with *pError set.
bool RenameFile(const std::string& strFrom, const std::string& strTo, std::string* pError);

// Renames strFrom to strTo only when nothing has that name yet, in one step, so that two
// runs writing the same name cannot both succeed. False with *pError set (naming strTo
// when it exists).
bool RenameNoReplace(const std::string& strFrom, const std::string& strTo, std::string* pError);

// Removes a file; false when it could not be removed (a missing file counts as removed).
bool RemoveFile(const std::string& strPath);

// The full path of the running program, or pFallback when the system cannot say.
std::string OwnExecutablePath(const char* pFallback);

// A private folder in the temporary folder, removed with the plain files in it on
// destruction.
class CScratchFolder {
public:
    CScratchFolder();
    ~CScratchFolder();
    CScratchFolder(const CScratchFolder&) = delete;
    CScratchFolder& operator=(const CScratchFolder&) = delete;
    bool IsValid() const { return !m_strPath.empty(); }
    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

private:
    std::string m_strPath;
};

// A function run in a child process of its own: the engines keep their settings in
// module state, one alignment per process, and a child that crashes takes only itself
// down. The child's stdin reads nothing; its stdout and stderr go to the named files.
class CChildProcess {
public:
    CChildProcess() = default;
    CChildProcess(const CChildProcess&) = delete;
    CChildProcess& operator=(const CChildProcess&) = delete;

    // Starts fnRun in a child; its return value becomes the child's exit code. False with
    // *pError set when no child could be made.
    bool Start(const std::function<int()>& fnRun, const std::string& strOut,
               const std::string& strErr, std::string* pError);
    long GetId() const { return m_nId; }

private:
    long m_nId = -1;
};

// Waits for any child to end: kChildEnded with *pId and *pExit (its exit code, or 128 + the
// signal that ended it), kNoChildren when none is left, or, with bStopOnInterrupt,
// kWaitInterrupted once a signal a CInterruptGuard records has arrived.
enum WaitResult { kChildEnded, kNoChildren, kWaitInterrupted };
WaitResult WaitForAnyChild(long* pId, int* pExit, bool bStopOnInterrupt);

// Sends nSignal to a child started by CChildProcess.
void SignalChild(long nId, int nSignal);

// While it lives, SIGINT, SIGTERM, SIGHUP and SIGXFSZ do not end the process: the first one
// is recorded, and long work that polls the progress object sees a cancel, unwinds and
// cleans up; the program then ends with 128 + the signal. A blocking wait returns early
// (the handlers do not restart it). One guard at a time; it restores the previous
// handlers when it ends.
class CInterruptGuard {
public:
    CInterruptGuard();
    ~CInterruptGuard();
    CInterruptGuard(const CInterruptGuard&) = delete;
    CInterruptGuard& operator=(const CInterruptGuard&) = delete;
};

// The signal a guard recorded, or 0.
int InterruptSignal();
// "SIGTERM" and so on.
const char* SignalName(int nSignal);

// The number of processors online, at least 1.
int ProcessorCount();

// True when the file descriptor is a terminal.
bool IsTerminal(int nFd);

} // namespace mirrin_posix
