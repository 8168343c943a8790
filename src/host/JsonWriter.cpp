/*
 * Turns arbitrary bytes into text that can go into JSON, and assembles one flat JSON object as a
 * string. JsonValidUtf8 walks the input with Utf8SequenceLength and puts U+FFFD in place of each
 * byte that does not begin a well-formed sequence. JsonEscape then escapes quotes, backslashes and
 * control bytes. CJsonObject appends "key": value pairs to a single body string through Key, which
 * adds the separators. Str wraps that body in braces on each call, so Add calls can be chained and
 * Str read at any point.
 */
#include "host/JsonWriter.h"

#include <cmath>
#include <cstdio>

namespace mirrin_host {

namespace {

// The length of the well-formed UTF-8 sequence at p (at most nLeft bytes), or 0 when the
// bytes there are not one: overlong forms, surrogates and code points past U+10FFFF
// count as malformed.
size_t Utf8SequenceLength(const unsigned char* p, size_t nLeft)
{
    const unsigned char c = p[0];
    size_t nLength = 0;
    // Narrowing this range for particular lead bytes is what rejects bad sequences. E0 needs
    // A0..BF, which rules out overlong forms. ED is limited to 80..9F, which rules out surrogates.
    // F0 needs 90..BF, and F4 is limited to 80..8F, which keeps code points at or below U+10FFFF.
    unsigned char nLow = 0x80, nHigh = 0xBF; // the range of the second byte
    if (c < 0x80)
        return 1;
    // C0 and C1 could only encode overlong ASCII, and F5 and above would pass U+10FFFF.
    // Continuation bytes 80..BF cannot begin a sequence. All of these reach the final else and
    // give 0.
    if (c >= 0xC2 && c <= 0xDF) {
        nLength = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
        nLength = 3;
        if (c == 0xE0)
            nLow = 0xA0;
        else if (c == 0xED)
            nHigh = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        nLength = 4;
        if (c == 0xF0)
            nLow = 0x90;
        else if (c == 0xF4)
            nHigh = 0x8F;
    } else {
        return 0;
    }
    // The nLeft test comes first, so p[1] is never read past the end of the buffer. A sequence cut
    // off by the end of the text counts as malformed.
    if (nLeft < nLength || p[1] < nLow || p[1] > nHigh)
        return 0;
    // Bytes after the second need only the 10xxxxxx pattern, because the second byte's range has
    // already decided whether the code point is allowed.
    for (size_t i = 2; i < nLength; ++i) {
        if ((p[i] & 0xC0) != 0x80)
            return 0;
    }
    return nLength;
}

} // namespace

// JSON text must be UTF-8; a file name is any bytes. A byte that is not part of a
// well-formed sequence becomes U+FFFD, so the report stays readable by every parser.
std::string JsonEscape(const std::string& strText)
{
    // Validation comes first, so the loop below sees only well-formed UTF-8. Multi-byte sequences
    // pass through untouched, since every one of their bytes is at least 0x80.
    const std::string strValid = JsonValidUtf8(strText);
    std::string out;
    out.reserve(strValid.size() + 2);
    for (unsigned char c : strValid) {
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
    const size_t nSize = strText.size();
    for (size_t i = 0; i < nSize;) {
        const size_t nLength = Utf8SequenceLength(p + i, nSize - i);
        if (nLength == 0) {
            // Only one byte is consumed, so the next byte gets its own chance to start a sequence.
            // Trace for E2 82 41: E2 fails because 41 is not a continuation byte, giving U+FFFD.
            // The lone 82 gives U+FFFD. Then 41 is copied as "A".
            out += "\xEF\xBF\xBD";
            ++i;
        } else {
            out.append(strText, i, nLength);
            i += nLength;
        }
    }
    return out;
}

std::string JsonQuoted(const std::string& strText)
{
    return "\"" + JsonEscape(strText) + "\"";
}

void CJsonObject::Key(const std::string& strKey)
{
    // The body is empty only before the first key, so every later key is preceded by ", ". Every
    // Add calls Key before appending its value.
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
    // A null pointer is written as the empty string "".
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
    // JSON has no literal for NaN or infinity, so such values are written as null.
    if (!std::isfinite(dValue)) {
        m_strBody += "null";
    } else {
        char buf[64];
        // %.6g keeps six significant digits: 0.1234567 becomes 0.123457 and 1234567.0 becomes
        // 1.23457e+06. Both are valid JSON numbers.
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
    // strJson is inserted unchanged, so the caller must supply well-formed JSON; nothing here
    // checks or escapes it.
    m_strBody += strJson;
    return *this;
}

} // namespace mirrin_host
