// A per-test temporary folder, removed with everything in it when the test ends. While it
// lives, TMPDIR points at it, so that code writing to "the temporary folder" leaves nothing
// behind either.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class CTestTempDir {
public:
    CTestTempDir()
    {
        const char* pOld = std::getenv("TMPDIR");
        m_bHadOld = pOld != nullptr;
        if (m_bHadOld)
            m_strOldTmp = pOld;
        std::string strTemplate =
            (std::filesystem::temp_directory_path() / "mirrin_test_XXXXXX").string();
        std::vector<char> buffer(strTemplate.begin(), strTemplate.end());
        buffer.push_back('\0');
        if (::mkdtemp(buffer.data()) == nullptr)
            throw std::runtime_error("cannot make a test folder");
        m_strPath = buffer.data();
        ::setenv("TMPDIR", m_strPath.c_str(), 1);
    }
    ~CTestTempDir()
    {
        if (m_bHadOld)
            ::setenv("TMPDIR", m_strOldTmp.c_str(), 1);
        else
            ::unsetenv("TMPDIR");
        std::error_code ec;
        std::filesystem::remove_all(m_strPath, ec);
    }
    CTestTempDir(const CTestTempDir&) = delete;
    CTestTempDir& operator=(const CTestTempDir&) = delete;

    const std::string& Path() const { return m_strPath; }
    std::string File(const std::string& strName) const { return m_strPath + "/" + strName; }

    // Number of entries directly in the folder.
    std::size_t Count() const
    {
        std::size_t n = 0;
        for (auto it = std::filesystem::directory_iterator(m_strPath);
             it != std::filesystem::directory_iterator(); ++it)
            ++n;
        return n;
    }

private:
    std::string m_strPath;
    std::string m_strOldTmp;
    bool m_bHadOld = false;
};
