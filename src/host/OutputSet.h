// The files one job writes, made all or nothing.
//
// Each output is written under a temporary name in its final folder (so that the last
// rename never crosses file systems) and renamed only when every output is complete. A
// job that fails, or a set destroyed before Commit, removes its temporary files, any
// output it had already renamed, and the folders it made for them.
//
// An output never replaces one of the job's inputs, nor anything that is not a plain file
// (a folder, a device, a FIFO), and replaces an existing file only when told to. Files of
// an earlier run that would be mixed with this run's outputs (the other channel files of
// the same name) are removed on commit when replacing is allowed, and refused otherwise.
// Used by one thread.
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

    // Whether an existing file may be replaced.
    void SetOverwrite(bool bOverwrite) { m_bOverwrite = bOverwrite; }
    // A file no output may replace.
    void ProtectInput(const std::string& strInput) { m_Inputs.push_back(strInput); }

    // Makes strFolder, with any missing folders above it, when it is missing. Status 0,
    // kStatusCannotMakeFolder or kStatusNameIsFolder (something else has that name), with
    // a message.
    int PrepareFolder(const std::string& strFolder, std::string* pError);

    // Whether strFinal may be written: 0, kStatusOutputIsInput, kStatusOutputNotAFile or
    // kStatusOutputExists, with a message naming the file.
    int CheckFinal(const std::string& strFinal, std::string* pError) const;

    // Adds an output after checking its final name: *pTemporary receives the name to write
    // it under. kStatusSystemError when no temporary name can be made beside strFinal.
    int Add(const std::string& strFinal, std::string* pTemporary, std::string* pError);

    // A file of an earlier run that must not stay beside this run's outputs: checked as
    // an output is, and removed on commit.
    int AddStale(const std::string& strPath, std::string* pError);

    // Renames every output to its final name, with the permissions of a new file, then
    // removes the stale files. False with a message when a rename fails; everything is
    // then rolled back.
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
    std::vector<std::string> m_Stale;
    std::vector<std::string> m_Inputs;
    std::vector<std::string> m_MadeFolders;
    size_t m_nRenamed = 0;
    bool m_bCommitted = false;
    bool m_bOverwrite = false;
};

} // namespace mirrin_host
