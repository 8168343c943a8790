// What every harness needs around its reader: a private folder, made once and removed when the
// program ends, and the fuzzer's bytes written into a file there, since our readers read files.
// /dev/shm is used when it exists, so that the file never reaches a disk.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <vector>

class CFuzzFolder {
public:
    static CFuzzFolder& Get()
    {
        static CFuzzFolder s_folder;
        return s_folder;
    }
    CFuzzFolder(const CFuzzFolder&) = delete;
    CFuzzFolder& operator=(const CFuzzFolder&) = delete;
    ~CFuzzFolder()
    {
        std::error_code ec;
        if (!m_strPath.empty())
            std::filesystem::remove_all(m_strPath, ec);
    }

    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

    // Replaces the file strName with the bytes; aborts when it cannot, since a harness that
    // cannot write its input tests nothing.
    std::string Write(const std::string& strName, const uint8_t* pData, size_t nSize) const
    {
        const std::string strFile = File(strName);
        std::FILE* pFile = std::fopen(strFile.c_str(), "wb");
        if (!pFile || (nSize > 0 && std::fwrite(pData, 1, nSize, pFile) != nSize) ||
            std::fclose(pFile) != 0) {
            std::perror(strFile.c_str());
            std::abort();
        }
        return strFile;
    }

private:
    CFuzzFolder()
    {
        struct stat st;
        const char* pTmp = std::getenv("TMPDIR");
        std::string strBase = ::stat("/dev/shm", &st) == 0 && S_ISDIR(st.st_mode)
                                  ? "/dev/shm"
                                  : (pTmp && *pTmp ? pTmp : "/tmp");
        std::string strTemplate = strBase + "/mirrin_fuzz_XXXXXX";
        std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr) {
            std::perror(strTemplate.c_str());
            std::abort();
        }
        m_strPath = buffer.data();
    }

    std::string m_strPath;
};
