// Cue points with their labels and notes, appended to a WAVE file that our own writer made.
// The writer has no cue chunks of its own; tests, benchmarks and fuzz seeds build them here
// so that every reader of cue-heavy files sees the same layout.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace cue_chunks {

inline void Put32(std::vector<unsigned char>* pOut, uint32_t n)
{
    for (int i = 0; i < 4; ++i)
        pOut->push_back(static_cast<unsigned char>(n >> (8 * i)));
}

inline void PutTag(std::vector<unsigned char>* pOut, const char* pTag)
{
    pOut->insert(pOut->end(), pTag, pTag + 4);
}

// A chunk: id, size, body and the pad byte of an odd body.
inline void PutChunk(std::vector<unsigned char>* pOut, const char* pId,
                     const std::vector<unsigned char>& body)
{
    PutTag(pOut, pId);
    Put32(pOut, static_cast<uint32_t>(body.size()));
    pOut->insert(pOut->end(), body.begin(), body.end());
    if (body.size() & 1)
        pOut->push_back(0);
}

// A "cue " chunk of nCues points on the data, ids 1..nCues, spread over nSamples, followed by
// a "LIST" "adtl" holding, for every cue, a "labl" "Cue <id>" and, when bNotes, a "note".
inline std::vector<unsigned char> MakeCueChunks(int nCues, long nSamples, bool bNotes)
{
    std::vector<unsigned char> cue;
    Put32(&cue, static_cast<uint32_t>(nCues));
    for (int i = 0; i < nCues; ++i) {
        const uint32_t nPosition = static_cast<uint32_t>(nCues > 0 ? nSamples * i / nCues : 0);
        Put32(&cue, static_cast<uint32_t>(i + 1));
        Put32(&cue, nPosition);
        PutTag(&cue, "data");
        Put32(&cue, 0);
        Put32(&cue, 0);
        Put32(&cue, nPosition);
    }
    std::vector<unsigned char> adtl;
    PutTag(&adtl, "adtl");
    for (int i = 0; i < nCues; ++i) {
        const std::string strLabel = "Cue " + std::to_string(i + 1);
        std::vector<unsigned char> text;
        Put32(&text, static_cast<uint32_t>(i + 1));
        text.insert(text.end(), strLabel.begin(), strLabel.end());
        text.push_back(0);
        PutChunk(&adtl, "labl", text);
        if (bNotes)
            PutChunk(&adtl, "note", text);
    }
    std::vector<unsigned char> out;
    PutChunk(&out, "cue ", cue);
    PutChunk(&out, "LIST", adtl);
    return out;
}

// Appends chunks to the RIFF file at strPath and rewrites its RIFF size. False on failure.
inline bool AppendChunks(const std::string& strPath, const std::vector<unsigned char>& chunks)
{
    std::FILE* pFile = std::fopen(strPath.c_str(), "r+b");
    if (!pFile)
        return false;
    bool bOk = std::fseek(pFile, 0, SEEK_END) == 0;
    long nLength = bOk ? std::ftell(pFile) : -1;
    bOk = bOk && nLength >= 12;
    if (bOk && (nLength & 1)) {
        bOk = std::fputc(0, pFile) != EOF;
        ++nLength;
    }
    bOk = bOk && std::fwrite(chunks.data(), 1, chunks.size(), pFile) == chunks.size();
    std::vector<unsigned char> size;
    Put32(&size, static_cast<uint32_t>(nLength + static_cast<long>(chunks.size()) - 8));
    bOk = bOk && std::fseek(pFile, 4, SEEK_SET) == 0 && std::fwrite(size.data(), 1, 4, pFile) == 4;
    return std::fclose(pFile) == 0 && bOk;
}

} // namespace cue_chunks
