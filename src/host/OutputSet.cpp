/*
 * Stages a job's outputs under temporary names and moves them to their final names together.
 * Callers prepare folders and protect inputs. They then Add each final name, receiving a temporary
 * path to write, register stale files, and call Commit. Add and AddStale both run CheckFinal.
 * Commit renames in order and counts successes in m_nRenamed, so that RollBack knows which entries
 * already sit at their final names and which are still temporary. Once a commit succeeds, RollBack
 * does nothing, including when the destructor runs it.
 */
#include "host/OutputSet.h"

#include "foundation/FileIO.h"
#include "foundation/Status.h"
#include "platform/posix/PosixFiles.h"

namespace mirrin_host {

int COutputSet::PrepareFolder(const std::string& strFolder, std::string* pError)
{
    // Folders are made only when the path is missing. MakeFolders records the ones it creates in
    // m_MadeFolders, which RollBack later removes.
    if (!CDiskPath(strFolder).Exists())
        return mirrin_posix::MakeFolders(strFolder, &m_MadeFolders, pError)
                   ? 0
                   : kStatusCannotMakeFolder;
    if (!mirrin_posix::IsFolder(strFolder)) {
        *pError = strFolder + " is not a folder";
        return kStatusNameIsFolder;
    }
    return 0;
}

int COutputSet::CheckFinal(const std::string& strFinal, std::string* pError) const
{
    // Inputs are checked before the kind of path, so a name that is one of the inputs is reported
    // as an input even though it exists.
    for (const std::string& strInput : m_Inputs) {
        if (mirrin_posix::IsSameFile(strFinal, strInput)) {
            *pError = strFinal + " is one of the input files; choose another output name";
            return kStatusOutputIsInput;
        }
    }
    switch (mirrin_posix::GetPathKind(strFinal)) {
    case mirrin_posix::kPathMissing:
        return 0;
    case mirrin_posix::kPathRegularFile:
        if (m_bOverwrite)
            return 0;
        *pError = strFinal + " already exists; --overwrite (-y) replaces it";
        return kStatusOutputExists;
    // Any other kind of path is refused, even with overwrite allowed.
    default:
        *pError = strFinal + " is not a plain file; choose another output name";
        return kStatusOutputNotAFile;
    }
}

int COutputSet::Add(const std::string& strFinal, std::string* pTemporary, std::string* pError)
{
    if (const int nStatus = CheckFinal(strFinal, pError))
        return nStatus;
    const CFileName finalName(strFinal);
    // A bare file name has an empty path, so its temporary is made in the current folder, beside
    // the final name.
    const CDiskPath folder = finalName.GetPath().Empty() ? CDiskPath(".") : finalName.GetPath();
    const CFileName temporary =
        CFileName::MakeTemporaryFileName(&folder, ".mirrin-partial-", "tmp");
    if (temporary.Empty() || temporary.GetPath() != folder) {
        // The folder is missing and the name was made elsewhere.
        if (!temporary.Empty())
            temporary.FileDelete();
        *pError = "cannot write in " + folder.GetFullPathString();
        return kStatusSystemError;
    }
    m_Outputs.push_back(MOutput{temporary.GetFullPath(), strFinal});
    *pTemporary = m_Outputs.back().strTemporary;
    return 0;
}

int COutputSet::AddStale(const std::string& strPath, std::string* pError)
{
    // A stale file that does not exist is neither checked nor recorded.
    if (mirrin_posix::GetPathKind(strPath) == mirrin_posix::kPathMissing)
        return 0;
    if (const int nStatus = CheckFinal(strPath, pError)) {
        // Only the message for an existing file is replaced; other statuses keep the message
        // CheckFinal wrote.
        if (nStatus == kStatusOutputExists)
            *pError = strPath + " is left from an earlier run and would be mixed with this one's "
                                "files; --overwrite (-y) removes it";
        return nStatus;
    }
    m_Stale.push_back(strPath);
    return 0;
}

bool COutputSet::Commit(std::string* pError)
{
    for (const MOutput& output : m_Outputs) {
        // Temporary names are made private; the results get the usual permissions.
        mirrin_posix::SetUsualPermissions(output.strTemporary);
        // Without leave to replace, the name must still be free at this moment: another run
        // may have written it since the check.
        const bool bRenamed =
            m_bOverwrite
                ? mirrin_posix::RenameFile(output.strTemporary, output.strFinal, pError)
                : mirrin_posix::RenameNoReplace(output.strTemporary, output.strFinal, pError);
        if (!bRenamed) {
            // RollBack removes the first m_nRenamed outputs by their final names and the rest by
            // their temporary names, including the one whose rename just failed.
            RollBack();
            return false;
        }
        ++m_nRenamed;
    }
    // This is set before the stale files are removed, so a later RollBack or the destructor leaves
    // committed outputs alone. Failures to remove stale files are not reported.
    m_bCommitted = true;
    for (const std::string& strStale : m_Stale)
        mirrin_posix::RemoveFile(strStale);
    return true;
}

void COutputSet::RollBack()
{
    if (m_bCommitted)
        return;
    // For example, with three outputs and m_nRenamed 1, it removes outputs[0].strFinal and the
    // temporary files of outputs 1 and 2.
    for (size_t i = 0; i < m_Outputs.size(); ++i)
        mirrin_posix::RemoveFile(i < m_nRenamed ? m_Outputs[i].strFinal
                                                : m_Outputs[i].strTemporary);
    m_Outputs.clear();
    m_nRenamed = 0;
    // Folders go only after the files placed in them have been removed.
    mirrin_posix::RemoveFolders(m_MadeFolders);
    m_MadeFolders.clear();
}

std::vector<std::string> COutputSet::FinalNames() const
{
    std::vector<std::string> names;
    for (const MOutput& output : m_Outputs)
        names.push_back(output.strFinal);
    return names;
}

} // namespace mirrin_host
