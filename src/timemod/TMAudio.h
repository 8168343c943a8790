// The files and channels of one time modification.
//
// Input channel i and output channel i belong together: input channel i reads file
// position (selection start + n) where output channel i writes position n. The caller
// names the inputs (the Dub's mono copies) and the outputs (the Aligned files);
// TimeModEntry opens the files, attaches the channels and empties this object again
// before it returns. The name objects are not owned; files are owned; channels are owned
// when the object is made with bDeleteChannels (the process controller passes true).
// Used by one thread.
#pragma once

#include "foundation/FileIO.h"

#include <memory>
#include <vector>

class CAudioFile;
class CAudioChannel;

class CTMAudio {
public:
    explicit CTMAudio(bool bDeleteChannels);
    // Detaches (and deletes) the channels, closes the files keeping the outputs.
    ~CTMAudio();
    CTMAudio(const CTMAudio&) = delete;
    CTMAudio& operator=(const CTMAudio&) = delete;

    void AddInputFileName(CFileName* pName);
    void AddOutputFileName(CFileName* pName);
    // Null past the end.
    CFileName* GetInputFileName(int nIndex) const;
    CFileName* GetOutputFileName(int nIndex) const;
    int GetNumberOfInputFileNames() const;
    int GetNumberOfOutputFileNames() const;

    // Takes ownership. An output file remembers the name it is written under, so that
    // CloseAndDeleteAllFiles(true) removes the right file from disk.
    void AddInputFile(std::unique_ptr<CAudioFile> pFile);
    void AddOutputFile(std::unique_ptr<CAudioFile> pFile, const CFileName& name);
    CAudioFile* GetInputFile(int nIndex) const;
    CAudioFile* GetOutputFile(int nIndex) const;
    int GetNumberOfInputFiles() const;
    int GetNumberOfOutputFiles() const;

    // The file the edit-point search reads (a second opening of the first input).
    void SetAnalysisFile(std::unique_ptr<CAudioFile> pFile);
    CAudioFile* GetAnalysisFile() const;

    // Channels: owned when the delete-channels flag is set, else the caller keeps them.
    void AddInputChannel(CAudioChannel* pChannel);
    void AddOutputChannel(CAudioChannel* pChannel);
    void SetAnalysisChannel(CAudioChannel* pChannel);
    CAudioChannel* GetInputChannel(int nIndex) const;
    CAudioChannel* GetOutputChannel(int nIndex) const;
    CAudioChannel* GetAnalysisChannel() const;
    // Samples the analysis channel can deliver from its position 0 (the analysis file's
    // length less the channel's start).
    void SetAnalysisAvailable(long nSamples) { m_nAnalysisAvailable = nSamples; }
    long GetAnalysisAvailable() const { return m_nAnalysisAvailable; }
    int GetNumberOfInputChannels() const;
    int GetNumberOfOutputChannels() const;

    // Unedited length (samples) of each channel, in the order the channels were added;
    // 0 past the end.
    void SetOrigLength(long nLength);
    long GetOrigLength(long nIndex) const;

    // Detaches every input channel, then every output channel, then the analysis channel,
    // deleting each when the delete-channels flag is set; empties the lists.
    void DetachAndDeleteAllChannels();
    // Closes and releases every input file, every output file (removing it from disk when
    // bDeleteOutputs is set) and the analysis file; empties the length list. Returns the
    // first non-zero status of a close; the other closes still run.
    int CloseAndDeleteAllFiles(bool bDeleteOutputs);

private:
    void ReleaseChannel(std::unique_ptr<CAudioChannel>& pChannel);

    bool m_bDeleteChannels;
    std::vector<CFileName*> m_InputNames;
    std::vector<CFileName*> m_OutputNames;
    std::vector<std::unique_ptr<CAudioFile>> m_InputFiles;
    std::unique_ptr<CAudioFile> m_pAnalysisFile;
    std::vector<std::unique_ptr<CAudioFile>> m_OutputFiles;
    std::vector<CFileName> m_OutputFileNames; // one per output file
    std::vector<std::unique_ptr<CAudioChannel>> m_InputChannels;
    std::vector<std::unique_ptr<CAudioChannel>> m_OutputChannels;
    std::unique_ptr<CAudioChannel> m_pAnalysisChannel;
    std::vector<long> m_OrigLengths;
    long m_nAnalysisAvailable = 0;
};
