// A small writer for one-object JSON reports. Its output is always valid UTF-8.
#pragma once

#include <string>
#include <vector>

namespace mirrin_host {

std::string JsonEscape(const std::string& strText);
// The text with every byte that is not part of a well-formed UTF-8 sequence (overlong
// forms, surrogates and code points above U+10FFFF included) replaced by U+FFFD, so that
// text read from a file can go into JSON.
std::string JsonValidUtf8(const std::string& strText);
// "text": valid UTF-8, escaped and quoted.
std::string JsonQuoted(const std::string& strText);

// Builds {"key": value, ...} in insertion order. Values are written as given:
// strings are escaped and quoted, numbers printed, Raw() inserts ready JSON.
class CJsonObject {
public:
    CJsonObject& Add(const std::string& strKey, const std::string& strValue);
    CJsonObject& Add(const std::string& strKey, const char* pValue);
    CJsonObject& Add(const std::string& strKey, long long nValue);
    CJsonObject& Add(const std::string& strKey, int nValue)
    {
        return Add(strKey, static_cast<long long>(nValue));
    }
    CJsonObject& Add(const std::string& strKey, long nValue)
    {
        return Add(strKey, static_cast<long long>(nValue));
    }
    CJsonObject& Add(const std::string& strKey, double dValue);
    CJsonObject& Add(const std::string& strKey, bool bValue);
    CJsonObject& Add(const std::string& strKey, const std::vector<std::string>& values);
    CJsonObject& Raw(const std::string& strKey, const std::string& strJson);
    std::string Str() const { return "{" + m_strBody + "}"; }

private:
    void Key(const std::string& strKey);
    std::string m_strBody;
};

} // namespace mirrin_host
