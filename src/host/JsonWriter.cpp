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
