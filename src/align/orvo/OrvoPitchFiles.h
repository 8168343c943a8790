// OrvoPitchFiles.h - what the alternative aligner's front end asks of a pitch file and of a
// transient file. The pitch processing that makes them lies outside the alignment; the alignment
// process never supplies either, so these are interfaces only. Used by one thread.
#pragma once

class CPitchFile {
public:
    virtual ~CPitchFile() = default;
    // Pitch entries per second.
    virtual int GetFrameRate() const = 0;
    virtual int GetEntries() const = 0;
    // Frequency in Hz and voicing 0..1 of one entry; 0 on success.
    virtual int Read(int nEntry, float* pFrequency, float* pVoicing) const = 0;
};

class CTransientFile {
public:
    virtual ~CTransientFile() = default;
    virtual bool IsOpen() const = 0;
    // One entry per filter frame.
    virtual int GetEntries() const = 0;
    // Strength of one entry; 0 on success.
    virtual int Read(int nEntry, float* pStrength) const = 0;
};
