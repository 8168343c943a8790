// Builds the bytes of parameter blocks by hand, so that tests state the stored form
// independently of the code that writes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

typedef std::vector<unsigned char> Bytes;

class CByteBuilder {
public:
    CByteBuilder& U8(unsigned nValue)
    {
        m_Bytes.push_back(static_cast<unsigned char>(nValue));
        return *this;
    }
    CByteBuilder& U32(uint32_t nValue)
    {
        for (int i = 0; i < 4; ++i)
            U8((nValue >> (8 * i)) & 0xFF);
        return *this;
    }
    CByteBuilder& U64(uint64_t nValue)
    {
        for (int i = 0; i < 8; ++i)
            U8(static_cast<unsigned>((nValue >> (8 * i)) & 0xFF));
        return *this;
    }
    // The bytes of the text, without a terminator.
    CByteBuilder& Raw(const std::string& strText)
    {
        m_Bytes.insert(m_Bytes.end(), strText.begin(), strText.end());
        return *this;
    }
    // The text and its terminating zero.
    CByteBuilder& Z(const std::string& strText) { return Raw(strText).U8(0); }
    // A name stored in full: its length, then its bytes.
    CByteBuilder& Name(const std::string& strName)
    {
        return U32(static_cast<uint32_t>(strName.size())).Raw(strName);
    }
    // A session header: identifier, version 100, the name table.
    CByteBuilder& Header(const std::string& strIdentifier, const std::vector<std::string>& names)
    {
        uint32_t nBytes = 0;
        for (const std::string& strName : names)
            nBytes += static_cast<uint32_t>(strName.size() + 1);
        Z(strIdentifier).U32(100).U32(nBytes).U32(static_cast<uint32_t>(names.size()));
        for (const std::string& strName : names)
            Z(strName);
        return *this;
    }
    CByteBuilder& Append(const Bytes& bytes)
    {
        m_Bytes.insert(m_Bytes.end(), bytes.begin(), bytes.end());
        return *this;
    }
    const Bytes& Get() const { return m_Bytes; }

private:
    Bytes m_Bytes;
};
