// The files one job writes, made all or nothing.
//
// Each output is written under a temporary name in its final folder (so that the last
// rename never crosses file systems) and renamed only when every output is complete. A
// job that fails, or a set destroyed before Commit, removes its temporary files, any
// output it had already renamed, and the folders it made for them. Used by one thread.
#pragma once

#include <string>
#include <vector>

namespace mirrin_host {

class COutputSet {
public:
    COutputSet() = default;
    ~COutputSet() { RollBack(); }
    COutputSet(const COutputSet&) = delete;
    COutputSet& operator=(const COutputSet&) = delete;

    // Makes strFolder, with any missing folders above it, when it is missing. Status 0,
    // kStatusCannotMakeFolder or kStatusNameIsFolder (something else has that name), with
    // a message.
    int PrepareFolder(const std::string& strFolder, std::string* pError);

    // Adds an output: *pTemporary receives the name to write it under. False when no
    // temporary name can be made beside strFinal (its folder is missing or not writable).
    bool Add(const std::string& strFinal, std::string* pTemporary);

    // Renames every output to its final name, with the permissions of a new file. False
    // with a message when a rename fails; everything is then rolled back.
    bool Commit(std::string* pError);

    // Removes what the set wrote and the folders it made; nothing after a Commit.
    void RollBack();

    // The final names, in the order added.
    std::vector<std::string> FinalNames() const;

private:
    struct MOutput {
        std::string strTemporary;
        std::string strFinal;
    };
    std::vector<MOutput> m_Outputs;
    std::vector<std::string> m_MadeFolders;
    size_t m_nRenamed = 0;
    bool m_bCommitted = false;
};

} // namespace mirrin_host
