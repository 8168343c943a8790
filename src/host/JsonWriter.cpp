#include "host/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace mirrin_host {

std::string JsonEscape(const std::string& strText)
{
    std::string out;
    out.reserve(strText.size() + 2);
    for (unsigned char c : strText) {
        switch (c) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out;
}

std::string JsonValidUtf8(const std::string& strText)
{
    std::string out;
    out.reserve(strText.size());
    const unsigned char* p = reinterpret_cast<const unsigned char*>(strText.data());
    const size_t n = strText.size();
    for (size_t i = 0; i < n;) {
        const unsigned char c = p[i];
        // Sequence length and the range its second byte must lie in (RFC 3629, table 3-7).
        size_t nLength = 0;
        unsigned char nLow = 0x80, nHigh = 0xBF;
        if (c < 0x80) {
            nLength = 1;
        } else if (c >= 0xC2 && c <= 0xDF) {
            nLength = 2;
        } else if (c >= 0xE0 && c <= 0xEF) {
            nLength = 3;
            nLow = c == 0xE0 ? 0xA0 : 0x80;
            nHigh = c == 0xED ? 0x9F : 0xBF;
        } else if (c >= 0xF0 && c <= 0xF4) {
            nLength = 4;
            nLow = c == 0xF0 ? 0x90 : 0x80;
            nHigh = c == 0xF4 ? 0x8F : 0xBF;
        }
        bool bValid = nLength > 0 && i + nLength <= n;
        for (size_t k = 1; bValid && k < nLength; ++k) {
            const unsigned char lo = k == 1 ? nLow : 0x80, hi = k == 1 ? nHigh : 0xBF;
            bValid = p[i + k] >= lo && p[i + k] <= hi;
        }
        if (bValid) {
            out.append(strText, i, nLength);
            i += nLength;
        } else {
            out += "\xEF\xBF\xBD";
            ++i;
        }
    }
    return out;
}

std::string JsonQuoted(const std::string& strText)
{
    return "\"" + JsonEscape(JsonValidUtf8(strText)) + "\"";
}

void CJsonObject::Key(const std::string& strKey)
{
    if (!m_strBody.empty())
        m_strBody += ", ";
    m_strBody += "\"" + JsonEscape(strKey) + "\": ";
}

CJsonObject& CJsonObject::Add(const std::string& strKey, const std::string& strValue)
{
    Key(strKey);
    m_strBody += "\"" + JsonEscape(strValue) + "\"";
    return *this;
}

CJsonObject& CJsonObject::Add(const std::string& strKey, const char* pValue)
{
    return Add(strKey, std::string(pValue ? pValue : ""));
}

CJsonObject& CJsonObject::Add(const std::string& strKey, long long nValue)
{
    Key(strKey);
    m_strBody += std::to_string(nValue);
    return *this;
}

CJsonObject& CJsonObject::Add(const std::string& strKey, double dValue)
{
    Key(strKey);
    if (!std::isfinite(dValue)) {
        m_strBody += "null";
    } else {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.6g", dValue);
        m_strBody += buf;
    }
    return *this;
}

CJsonObject& CJsonObject::Add(const std::string& strKey, bool bValue)
{
    Key(strKey);
    m_strBody += bValue ? "true" : "false";
    return *this;
}

CJsonObject& CJsonObject::Add(const std::string& strKey, const std::vector<std::string>& values)
{
    Key(strKey);
    m_strBody += "[";
    for (size_t i = 0; i < values.size(); ++i)
        m_strBody += (i ? ", \"" : "\"") + JsonEscape(values[i]) + "\"";
    m_strBody += "]";
    return *this;
}

CJsonObject& CJsonObject::Raw(const std::string& strKey, const std::string& strJson)
{
    Key(strKey);
    m_strBody += strJson;
    return *this;
}

} // namespace mirrin_host
