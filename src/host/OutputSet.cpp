#include "host/OutputSet.h"

#include "foundation/FileIO.h"
#include "foundation/Status.h"
#include "platform/posix/PosixFiles.h"

namespace mirrin_host {

int COutputSet::PrepareFolder(const std::string& strFolder, std::string* pError)
{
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

bool COutputSet::Add(const std::string& strFinal, std::string* pTemporary)
{
    const CFileName finalName(strFinal);
    const CDiskPath folder = finalName.GetPath().Empty() ? CDiskPath(".") : finalName.GetPath();
    const CFileName temporary =
        CFileName::MakeTemporaryFileName(&folder, ".mirrin-partial-", "tmp");
    if (temporary.Empty())
        return false;
    if (temporary.GetPath() != folder) {
        // The folder is missing and the name was made elsewhere.
        temporary.FileDelete();
        return false;
    }
    m_Outputs.push_back(MOutput{temporary.GetFullPath(), strFinal});
    *pTemporary = m_Outputs.back().strTemporary;
    return true;
}

bool COutputSet::Commit(std::string* pError)
{
    for (const MOutput& output : m_Outputs) {
        // Temporary names are made private; the results get the usual permissions.
        mirrin_posix::SetUsualPermissions(output.strTemporary);
        if (!mirrin_posix::RenameFile(output.strTemporary, output.strFinal, pError)) {
            RollBack();
            return false;
        }
        ++m_nRenamed;
    }
    m_bCommitted = true;
    return true;
}

void COutputSet::RollBack()
{
    if (m_bCommitted)
        return;
    for (size_t i = 0; i < m_Outputs.size(); ++i)
        mirrin_posix::RemoveFile(i < m_nRenamed ? m_Outputs[i].strFinal
                                                : m_Outputs[i].strTemporary);
    m_Outputs.clear();
    m_nRenamed = 0;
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
