/*
 * Keeps the names, files, channels and original lengths of one time modification in parallel lists
 * indexed by channel number, and tears them down in a fixed order. Files are held as unique
 * pointers. Channels are too, but ReleaseChannel detaches each one and then deletes it or hands it
 * back, depending on the flag given at construction. Output files carry a copy of their name in a
 * parallel list, so a later close can also remove them from disk. Every indexed getter returns
 * null, or 0 for lengths, for an index out of range.
 */
#include "timemod/TMAudio.h"

#include "audiofile/AudioFile.h"

CTMAudio::CTMAudio(bool bDeleteChannels) : m_bDeleteChannels(bDeleteChannels)
{}

CTMAudio::~CTMAudio()
{
    // Channels are let go before the files are closed, and false keeps the output files on disk,
    // so destruction itself removes no written audio.
    DetachAndDeleteAllChannels();
    CloseAndDeleteAllFiles(false);
}

void CTMAudio::AddInputFileName(CFileName* pName)
{
    m_InputNames.push_back(pName);
}

void CTMAudio::AddOutputFileName(CFileName* pName)
{
    m_OutputNames.push_back(pName);
}

CFileName* CTMAudio::GetInputFileName(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_InputNames.size()))
        return nullptr;
    return m_InputNames[nIndex];
}

CFileName* CTMAudio::GetOutputFileName(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_OutputNames.size()))
        return nullptr;
    return m_OutputNames[nIndex];
}

int CTMAudio::GetNumberOfInputFileNames() const
{
    return static_cast<int>(m_InputNames.size());
}

int CTMAudio::GetNumberOfOutputFileNames() const
{
    return static_cast<int>(m_OutputNames.size());
}

void CTMAudio::AddInputFile(std::unique_ptr<CAudioFile> pFile)
{
    m_InputFiles.push_back(std::move(pFile));
}

void CTMAudio::AddOutputFile(std::unique_ptr<CAudioFile> pFile, const CFileName& name)
{
    m_OutputFiles.push_back(std::move(pFile));
    // The name is copied into a list parallel to m_OutputFiles. CloseAndDeleteAllFiles pairs the
    // two by index, so they must grow together.
    m_OutputFileNames.push_back(name);
}

CAudioFile* CTMAudio::GetInputFile(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_InputFiles.size()))
        return nullptr;
    return m_InputFiles[nIndex].get();
}

CAudioFile* CTMAudio::GetOutputFile(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_OutputFiles.size()))
        return nullptr;
    return m_OutputFiles[nIndex].get();
}

int CTMAudio::GetNumberOfInputFiles() const
{
    return static_cast<int>(m_InputFiles.size());
}

int CTMAudio::GetNumberOfOutputFiles() const
{
    return static_cast<int>(m_OutputFiles.size());
}

void CTMAudio::SetAnalysisFile(std::unique_ptr<CAudioFile> pFile)
{
    // The previous file is closed before it is replaced, and its close status is dropped.
    if (m_pAnalysisFile)
        m_pAnalysisFile->Close(false);
    m_pAnalysisFile = std::move(pFile);
}

CAudioFile* CTMAudio::GetAnalysisFile() const
{
    return m_pAnalysisFile.get();
}

void CTMAudio::AddInputChannel(CAudioChannel* pChannel)
{
    // The unique pointer takes the channel even when the caller keeps ownership. ReleaseChannel
    // gives it up in that case, so entries must be removed only through it.
    m_InputChannels.emplace_back(pChannel);
}

void CTMAudio::AddOutputChannel(CAudioChannel* pChannel)
{
    m_OutputChannels.emplace_back(pChannel);
}

void CTMAudio::SetAnalysisChannel(CAudioChannel* pChannel)
{
    // The old channel is detached and deleted or handed back first, which leaves the pointer null,
    // so reset() never deletes a channel the caller still owns.
    ReleaseChannel(m_pAnalysisChannel);
    m_pAnalysisChannel.reset(pChannel);
}

CAudioChannel* CTMAudio::GetInputChannel(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_InputChannels.size()))
        return nullptr;
    return m_InputChannels[nIndex].get();
}

CAudioChannel* CTMAudio::GetOutputChannel(int nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<int>(m_OutputChannels.size()))
        return nullptr;
    return m_OutputChannels[nIndex].get();
}

CAudioChannel* CTMAudio::GetAnalysisChannel() const
{
    return m_pAnalysisChannel.get();
}

int CTMAudio::GetNumberOfInputChannels() const
{
    return static_cast<int>(m_InputChannels.size());
}

int CTMAudio::GetNumberOfOutputChannels() const
{
    return static_cast<int>(m_OutputChannels.size());
}

void CTMAudio::SetOrigLength(long nLength)
{
    // Each call appends one entry, so a length is tied to its channel only by call order; a second
    // call for one channel shifts every later one.
    m_OrigLengths.push_back(nLength);
}

long CTMAudio::GetOrigLength(long nIndex) const
{
    if (nIndex < 0 || nIndex >= static_cast<long>(m_OrigLengths.size()))
        return 0;
    return m_OrigLengths[nIndex];
}

// A channel the caller still owns is detached but not deleted: release() hands it back.
void CTMAudio::ReleaseChannel(std::unique_ptr<CAudioChannel>& pChannel)
{
    if (!pChannel)
        return;
    pChannel->Detach();
    // Either way pChannel is null afterwards, so callers can clear or reset it without touching
    // the channel again.
    if (m_bDeleteChannels)
        pChannel.reset();
    else
        (void)pChannel.release();
}

void CTMAudio::DetachAndDeleteAllChannels()
{
    for (auto& pChannel : m_InputChannels)
        ReleaseChannel(pChannel);
    for (auto& pChannel : m_OutputChannels)
        ReleaseChannel(pChannel);
    ReleaseChannel(m_pAnalysisChannel);
    // Clearing deletes nothing here, because ReleaseChannel has already emptied every entry.
    m_InputChannels.clear();
    m_OutputChannels.clear();
}

int CTMAudio::CloseAndDeleteAllFiles(bool bDeleteOutputs)
{
    int nStatus = 0;
    auto Keep = [&nStatus](int nResult) {
        // Only the first non-zero result is kept, and later failures are dropped.
        if (nStatus == 0)
            nStatus = nResult;
    };
    for (auto& pFile : m_InputFiles)
        if (pFile)
            Keep(pFile->Close(false));
    m_InputFiles.clear();
    for (size_t i = 0; i < m_OutputFiles.size(); ++i) {
        // A null file still has its name deleted when bDeleteOutputs is set.
        if (m_OutputFiles[i])
            Keep(m_OutputFiles[i]->Close(false));
        // The file is closed first so that its sizes are final before it goes.
        if (bDeleteOutputs)
            m_OutputFileNames[i].FileDelete();
    }
    m_OutputFiles.clear();
    m_OutputFileNames.clear();
    if (m_pAnalysisFile) {
        Keep(m_pAnalysisFile->Close(false));
        m_pAnalysisFile.reset();
    }
    m_OrigLengths.clear();
    return nStatus;
}
