/*
 * Wraps POSIX calls for path tests, folder making and removal, renames, a scratch folder, forked
 * child processes and signal recording. MakeFolders lists the folders it made so that
 * RemoveFolders can undo them in reverse order. CChildProcess::Start forks and runs a function in
 * the child with its standard streams redirected to files; WaitForAnyChild polls for ended
 * children and checks the flag CInterruptGuard's handler sets. The handler and InterruptSignal
 * share one sig_atomic_t that keeps only the first signal.
 */
#include "platform/posix/PosixFiles.h"

#include "foundation/FileIO.h"

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace mirrin_posix {

bool IsFolder(const std::string& strPath)
{
    struct stat info {};
    // stat follows links, so a dangling link gives false; an empty path is refused before any
    // call.
    return !strPath.empty() && ::stat(strPath.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool PathExists(const std::string& strPath)
{
    struct stat info {};
    // lstat does not follow links, so a dangling link counts as existing here although IsFolder
    // says false.
    return !strPath.empty() && ::lstat(strPath.c_str(), &info) == 0;
}

PathKind GetPathKind(const std::string& strPath)
{
    struct stat info {};
    if (strPath.empty() || ::stat(strPath.c_str(), &info) != 0)
        return kPathMissing;
    if (S_ISREG(info.st_mode))
        return kPathRegularFile;
    return S_ISDIR(info.st_mode) ? kPathFolder : kPathOther;
}

bool IsSameFile(const std::string& strA, const std::string& strB)
{
    struct stat a {
    }, b{};
    // Inode numbers are unique only within one device, so both must match.
    return !strA.empty() && !strB.empty() && ::stat(strA.c_str(), &a) == 0 &&
           ::stat(strB.c_str(), &b) == 0 && a.st_dev == b.st_dev && a.st_ino == b.st_ino;
}

bool MakeFolders(const std::string& strPath, std::vector<std::string>* pMade, std::string* pError)
{
    std::string strFolder = strPath;
    // Trailing slashes go but a lone "/" stays: "a/b//" becomes "a/b".
    while (strFolder.size() > 1 && strFolder.back() == '/')
        strFolder.pop_back();
    std::vector<std::string> missing;
    // Walks up until a folder exists: for "/x/y/z" with only "/x" there, missing gets "/x/y/z"
    // then "/x/y"; a name with no slash, or only a leading one, ends the walk at empty.
    while (!strFolder.empty() && !CDiskPath(strFolder).Exists()) {
        missing.push_back(strFolder);
        const size_t nSlash = strFolder.rfind('/');
        strFolder = nSlash == std::string::npos || nSlash == 0 ? std::string()
                                                               : strFolder.substr(0, nSlash);
    }
    // Made outermost first, because each folder needs its parent.
    for (auto it = missing.rbegin(); it != missing.rend(); ++it) {
        if (CDiskPath(*it).Create() != 0) {
            // A folder that exists after a failed Create was made by someone else; it is not
            // listed in pMade, so RemoveFolders leaves it.
            if (CDiskPath(*it).Exists())
                continue;
            *pError = "cannot make the folder " + *it + ": " + std::strerror(errno);
            return false;
        }
        pMade->push_back(*it);
    }
    return true;
}

void RemoveFolders(const std::vector<std::string>& made)
{
    // rmdir fails on a folder that is not empty; such failures are ignored.
    for (auto it = made.rbegin(); it != made.rend(); ++it)
        ::rmdir(it->c_str());
}

bool SetUsualPermissions(const std::string& strPath)
{
    // The mask can only be read by setting it, so the old mask is put back at once: mask 022 gives
    // 0644.
    const mode_t nMask = ::umask(0);
    ::umask(nMask);
    return ::chmod(strPath.c_str(), 0666 & ~nMask) == 0;
}

bool RenameFile(const std::string& strFrom, const std::string& strTo, std::string* pError)
{
    if (std::rename(strFrom.c_str(), strTo.c_str()) == 0)
        return true;
    if (pError)
        *pError = "cannot rename " + strFrom + " to " + strTo;
    return false;
}

bool RenameNoReplace(const std::string& strFrom, const std::string& strTo, std::string* pError)
{
    // A hard link fails when the name is taken; the temporary name then goes.
    if (::link(strFrom.c_str(), strTo.c_str()) == 0) {
        ::unlink(strFrom.c_str());
        return true;
    }
    // File systems without hard links: the check and the rename are then two steps.
    if (errno != EEXIST && !PathExists(strTo) && std::rename(strFrom.c_str(), strTo.c_str()) == 0)
        return true;
    // When link failed because the name is taken, the fallback is skipped and errno still holds
    // EEXIST, which picks the message naming --overwrite.
    if (pError)
        *pError = errno == EEXIST
                      ? strTo + " already exists; --overwrite (-y) replaces it"
                      : "cannot rename " + strFrom + " to " + strTo + ": " + std::strerror(errno);
    return false;
}

bool RemoveFile(const std::string& strPath)
{
    // ENOENT counts as success, so removing a file twice is not an error.
    return ::unlink(strPath.c_str()) == 0 || errno == ENOENT;
}

std::string OwnExecutablePath(const char* pFallback)
{
    char buf[4096];
    // readlink writes no terminating zero, so one byte is kept for it; /proc/self/exe exists on
    // Linux, and elsewhere the fallback is returned.
    const ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
    if (n > 0) {
        buf[n] = 0;
        return buf;
    }
    return pFallback ? pFallback : "";
}

CScratchFolder::CScratchFolder()
{
    const CDiskPath folder = CDiskPath::MakeTemporaryDirectory();
    // An empty temporary folder leaves m_strPath empty, so IsValid is false and the destructor
    // does nothing.
    if (!folder.Empty())
        m_strPath = folder.GetFullPathString();
}

CScratchFolder::~CScratchFolder()
{
    if (m_strPath.empty())
        return;
    // Only plain files are made in it.
    if (DIR* pDir = ::opendir(m_strPath.c_str())) {
        while (dirent* pEntry = ::readdir(pDir)) {
            const std::string strName = pEntry->d_name;
            if (strName != "." && strName != "..")
                ::unlink((m_strPath + "/" + strName).c_str());
        }
        ::closedir(pDir);
    }
    ::rmdir(m_strPath.c_str());
}

bool CChildProcess::Start(const std::function<int()>& fnRun, const std::string& strOut,
                          const std::string& strErr, std::string* pError)
{
    // Unflushed stdio buffers would otherwise be written twice, once by each process.
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        if (pError)
            *pError = std::string("cannot start a process: ") + std::strerror(errno);
        return false;
    }
    if (pid > 0) {
        m_nId = pid;
        return true;
    }
    // dup2's copies on 0, 1 and 2 do not carry O_CLOEXEC, so only the standard streams would
    // survive an exec.
    const int fdOut = ::open(strOut.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int fdErr = ::open(strErr.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    const int fdNull = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
    // 127 ends the child without running fnRun when a redirection file cannot be opened.
    if (fdOut < 0 || fdErr < 0 || fdNull < 0)
        ::_exit(127);
    ::dup2(fdNull, 0);
    ::dup2(fdOut, 1);
    ::dup2(fdErr, 2);
    // _exit skips the atexit handlers and static destructors copied from the parent; the flush
    // before it gets the child's stdio output into the files.
    const int nExit = fnRun();
    std::fflush(nullptr);
    ::_exit(nExit);
}

WaitResult WaitForAnyChild(long* pId, int* pExit, bool bStopOnInterrupt)
{
    // Polled rather than blocking: a signal that arrives just before a blocking wait would
    // not interrupt it, and the children would run on unstopped.
    for (;;) {
        if (bStopOnInterrupt && InterruptSignal() != 0)
            return kWaitInterrupted;
        int nWait = 0;
        // -1 means any child; WNOHANG returns 0 while children exist but none has ended.
        const pid_t pid = ::waitpid(-1, &nWait, WNOHANG);
        if (pid < 0) {
            if (errno == EINTR)
                continue;
            // Any error but EINTR, ECHILD among them, is reported as no children left.
            return kNoChildren;
        }
        if (pid == 0) {
            // A 20 ms pause between polls bounds how late a signal or an ended child is noticed.
            struct timespec pause {
                0, 20 * 1000 * 1000
            };
            ::nanosleep(&pause, nullptr);
            continue;
        }
        *pId = pid;
        *pExit = WIFEXITED(nWait) ? WEXITSTATUS(nWait)
                                  : 128 + (WIFSIGNALED(nWait) ? WTERMSIG(nWait) : 0);
        return kChildEnded;
    }
}

void SignalChild(long nId, int nSignal)
{
    // Ids of 0 or below are refused, since kill would then reach a process group or every process.
    if (nId > 0)
        ::kill(static_cast<pid_t>(nId), nSignal);
}

namespace {

const int kGuardedSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGXFSZ};
volatile std::sig_atomic_t s_nInterruptSignal = 0;
struct sigaction s_PreviousActions[sizeof kGuardedSignals / sizeof kGuardedSignals[0]];

extern "C" void RecordInterrupt(int nSignal)
{
    // Later signals do not overwrite the first, so the exit code names the signal that started the
    // stop.
    if (s_nInterruptSignal == 0)
        s_nInterruptSignal = nSignal;
}

} // namespace

CInterruptGuard::CInterruptGuard()
{
    // Each new guard starts with no recorded signal.
    s_nInterruptSignal = 0;
    struct sigaction action {};
    action.sa_handler = RecordInterrupt;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking wait returns to look at the signal
    for (size_t i = 0; i < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; ++i)
        ::sigaction(kGuardedSignals[i], &action, &s_PreviousActions[i]);
}

CInterruptGuard::~CInterruptGuard()
{
    for (size_t i = 0; i < sizeof kGuardedSignals / sizeof kGuardedSignals[0]; ++i)
        ::sigaction(kGuardedSignals[i], &s_PreviousActions[i], nullptr);
}

int InterruptSignal()
{
    return s_nInterruptSignal;
}

const char* SignalName(int nSignal)
{
    switch (nSignal) {
    case SIGINT:
        return "SIGINT";
    case SIGTERM:
        return "SIGTERM";
    case SIGHUP:
        return "SIGHUP";
    case SIGXFSZ:
        return "SIGXFSZ (file size limit)";
    default:
        return "a signal";
    }
}

int ProcessorCount()
{
    // sysconf returns -1 when the count is unknown; 1 is used then.
    const long n = ::sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? static_cast<int>(n) : 1;
}

bool IsTerminal(int nFd)
{
    return ::isatty(nFd) == 1;
}

} // namespace mirrin_posix
