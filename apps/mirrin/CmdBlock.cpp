// mirrin block dump FILE [--json]: what a parameter block file holds, for people and tests.
//
// The file is loaded by the same loaders the application uses (CParameterBlock::LoadBlock
// and LoadBinarySessionFromMemory), so a file this command prints is one they accept, and a
// file it rejects fails there with the same status.
#include "Command.h"

#include "foundation/FileIO.h"
#include "foundation/Status.h"
#include "host/JsonWriter.h"
#include "paramblock/ParameterBlock.h"
#include "platform/Progress.h"
#include "platform/UsrError.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using namespace mirrin_cli;

namespace {

// Printed to stdout for --help and appended after every usage error on stderr, so a mistyped
// command always shows the full usage.
const char* const kBlockHelp =
    "usage: mirrin block dump FILE [--json]\n"
    "\n"
    "Prints a parameter block file as an indented tree: every parameter's type, name and\n"
    "value, nested blocks under their name, binary blocks as their size and first 16 bytes\n"
    "in hex. A file that begins with a zero-terminated identifier and version 100 is read as\n"
    "a binary session (the identifier is accepted whatever it is); any other file as a plain\n"
    "block.\n"
    "\n"
    "  --json   one JSON object instead of text\n"
    "\n"
    "A file that cannot be read, or is not a well-formed block, gives exit code 1 and its\n"
    "status on stderr.\n"
    "\n"
    "example:\n"
    "  mirrin colours --save scheme.colours\n"
    "  mirrin block dump scheme.colours --json\n";

// Bytes of a binary block shown in its head.
constexpr size_t kHeadBytes = 16;
// The longest identifier taken for a session header when looking at a file.
constexpr size_t kMaxIdentifier = 255;

// Filled only when LooksLikeSession returns true; nNames stays 0 when fewer than 12 bytes follow
// the identifier's zero byte.
struct SessionHeader {
    std::string strIdentifier;
    uint32_t nVersion = 0;
    uint32_t nNames = 0;
};

// A session begins with printable text, its zero byte and version 100; a plain block begins
// with a count, whose low byte followed by three zeros can never be read as that.
bool LooksLikeSession(const std::vector<unsigned char>& data, SessionHeader* pHeader)
{
    // i counts the leading printable ASCII bytes (0x20 to 0x7E), stopping after at most
    // kMaxIdentifier + 1 of them, so a long run of text cannot be taken as an identifier.
    size_t i = 0;
    while (i < data.size() && i <= kMaxIdentifier && data[i] >= 0x20 && data[i] < 0x7F)
        ++i;
    // Rejects an empty identifier, text that runs to the end of the file, a terminator that is not
    // zero, or fewer than 4 bytes left for the version; i < data.size() is tested first, so
    // data[i] and the subtraction cannot go out of range. Example: "AB", a zero byte and 4 more
    // bytes give i = 2 and size 7, so 7 - 2 - 1 = 4 and the version is read from bytes 3 to 6.
    if (i == 0 || i >= data.size() || data[i] != 0 || data.size() - i - 1 < 4)
        return false;
    // The version is the little-endian 32-bit word right after the zero byte; any value but
    // kSessionVersion sends the file to the plain-block loader.
    if (GetLE32(&data[i + 1]) != CParameterBlock::kSessionVersion)
        return false;
    pHeader->strIdentifier.assign(reinterpret_cast<const char*>(data.data()), i);
    pHeader->nVersion = CParameterBlock::kSessionVersion;
    // The name count is the 32-bit word at i + 9, after the version and one more word; it is read
    // only when all 12 bytes after the zero byte exist.
    if (data.size() - i - 1 >= 12)
        pHeader->nNames = GetLE32(&data[i + 9]);
    return true;
}

// Shortest decimal form that reads back as the same value.
std::string Number(double dValue, int nMaxDigits)
{
    // NaN and infinity are handled first, because NaN never compares equal to itself, so the
    // round-trip test below could never stop for it.
    if (std::isnan(dValue))
        return "nan";
    if (std::isinf(dValue))
        return dValue < 0 ? "-inf" : "inf";
    char buf[64];
    // Tries nMaxDigits - 2, then nMaxDigits - 1, then nMaxDigits significant digits, and keeps the
    // first that reads back. With 17 digits for a double and 9 for a float, the last try always
    // reads back, so buf always holds a usable form. Example: 0.1 as a double prints "0.1" at 15
    // digits and stops there.
    for (int nDigits = nMaxDigits - 2; nDigits <= nMaxDigits; ++nDigits) {
        std::snprintf(buf, sizeof buf, "%.*g", nDigits, dValue);
        // A float is compared after narrowing to float, so 9 digits are enough for it, where a
        // double may need 17.
        if (nMaxDigits == 17 ? std::strtod(buf, nullptr) == dValue
                             : std::strtof(buf, nullptr) == static_cast<float>(dValue))
            break;
    }
    return buf;
}

// JSON has no literal for NaN or infinity, so those become null; finite values get the same text
// as in the tree.
std::string JsonNumber(double dValue, int nMaxDigits)
{
    return std::isfinite(dValue) ? Number(dValue, nMaxDigits) : "null";
}

// Lowercase two-digit hex of up to kHeadBytes leading bytes, separated by spaces. A null block or
// a size of zero gives an empty string; bytes 0x0a and 0xff give "0a ff".
std::string Head(const CBinaryBlock* pBlock)
{
    std::string strHead;
    if (!pBlock)
        return strHead;
    const unsigned char* p = static_cast<const unsigned char*>(pBlock->GetData());
    // The minimum is taken in uint64_t before narrowing, so a size beyond the range of size_t is
    // capped at kHeadBytes rather than truncated first.
    const size_t n = static_cast<size_t>(std::min<uint64_t>(pBlock->GetSize(), kHeadBytes));
    for (size_t i = 0; i < n; ++i) {
        char buf[4];
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        strHead += (i ? " " : "") + std::string(buf);
    }
    return strHead;
}

// Text for a terminal: printable ASCII and well-formed UTF-8 as they are, anything else
// (control bytes included) as \xNN, quotes and backslashes escaped.
std::string Printable(const std::string& strText)
{
    std::string out = "\"";
    for (size_t i = 0; i < strText.size();) {
        const unsigned char c = static_cast<unsigned char>(strText[i]);
        // The sequence length is guessed from the lead byte: 110xxxxx means two bytes, 1110xxxx
        // three, and any other byte from 0x80 up four, including stray continuation bytes. The
        // guess is kept only if the check below accepts it.
        const size_t nLength = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
        const std::string strChar = strText.substr(i, nLength);
        // A sequence cut short by the end of the string, or one that JsonValidUtf8 would change,
        // falls through and is escaped one byte at a time. Each bad byte then becomes \xNN, and
        // scanning resumes at the very next byte.
        if (nLength > 1 && strChar.size() == nLength &&
            mirrin_host::JsonValidUtf8(strChar) == strChar) {
            out += strChar;
            i += nLength;
            continue;
        }
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
        ++i;
    }
    return out + "\"";
}

// Text form of a leaf for the tree. A file id is shown as two 16-digit hex words, high word first;
// a binary block is shown as its size and head. Example: a 20-byte block prints "20 bytes: "
// followed by 16 hex bytes and " ...".
std::string ValueText(const CParameter& parameter)
{
    switch (parameter.GetType()) {
    case PTString:
        return Printable(static_cast<const CStringParameter&>(parameter).GetValue());
    case PTDouble:
        return Number(static_cast<const CDoubleParameter&>(parameter).GetValue(), 17);
    case PTFloat:
        return Number(static_cast<const CFloatParameter&>(parameter).GetValue(), 9);
    case PTBool:
        return static_cast<const CBoolParameter&>(parameter).GetValue() ? "true" : "false";
    case PTFileIdType: {
        const KRL::FileIdType id = static_cast<const CFileIdTypeParameter&>(parameter).GetValue();
        char buf[64];
        std::snprintf(buf, sizeof buf, "%016llx %016llx",
                      static_cast<unsigned long long>(id.m_nHigh),
                      static_cast<unsigned long long>(id.m_nLow));
        return buf;
    }
    case PTDoubleArray: {
        std::string strText = "[";
        const std::vector<double>& values =
            static_cast<const CDoubleArrayParameter&>(parameter).GetValues();
        for (size_t i = 0; i < values.size(); ++i)
            strText += (i ? ", " : "") + Number(values[i], 17);
        return strText + "]";
    }
    case PTBinary: {
        const CBinaryBlock* pBlock =
            static_cast<const CBinaryBlockParameter&>(parameter).GetValue();
        // A binary parameter without a block counts as 0 bytes and shows no head.
        const uint64_t nSize = pBlock ? pBlock->GetSize() : 0;
        std::string strText = std::to_string(nSize) + (nSize == 1 ? " byte" : " bytes");
        if (nSize)
            strText += ": " + Head(pBlock) + (nSize > kHeadBytes ? " ..." : "");
        return strText;
    }
    default:
        return parameter.GetString(); // the integers
    }
}

// Recursive: each nested block prints its own header line two spaces deeper than its parent's, and
// its parameters two spaces deeper still. Example: a child block of the root has its header at
// column 2 and its parameters at column 4. The "%*s" with an empty string pads nIndent spaces.
void PrintTree(const CParameterBlock& block, int nIndent)
{
    const size_t nCount = block.GetCount();
    std::printf("%*sblock %s (%zu parameter%s)\n", nIndent, "", Printable(block.GetName()).c_str(),
                nCount, nCount == 1 ? "" : "s");
    for (size_t i = 0; i < nCount; ++i) {
        const CParameter& parameter = *block.GetParameter(i);
        if (parameter.GetType() == PTParameterBlock)
            PrintTree(static_cast<const CParameterBlock&>(parameter), nIndent + 2);
        else
            std::printf("%*s%s %s = %s\n", nIndent + 2, "", ParameterTypeName(parameter.GetType()),
                        Printable(parameter.GetName()).c_str(), ValueText(parameter).c_str());
    }
}

// JSON form of a leaf value, parallel to ValueText: strings go through JsonQuoted and non-finite
// numbers become null. Nested blocks and binary blocks never reach here, because JsonTree handles
// both itself.
std::string JsonValue(const CParameter& parameter)
{
    switch (parameter.GetType()) {
    case PTString:
        return mirrin_host::JsonQuoted(static_cast<const CStringParameter&>(parameter).GetValue());
    case PTDouble:
        return JsonNumber(static_cast<const CDoubleParameter&>(parameter).GetValue(), 17);
    case PTFloat:
        return JsonNumber(static_cast<const CFloatParameter&>(parameter).GetValue(), 9);
    case PTBool:
        // The text "true" or "false" from ValueText is already a JSON literal.
        return ValueText(parameter);
    case PTFileIdType:
        // The two hex words are passed as a quoted string, so the id keeps its exact text and is
        // not read as a number.
        return mirrin_host::JsonQuoted(ValueText(parameter));
    case PTDoubleArray: {
        std::string strJson = "[";
        const std::vector<double>& values =
            static_cast<const CDoubleArrayParameter&>(parameter).GetValues();
        for (size_t i = 0; i < values.size(); ++i)
            strJson += (i ? ", " : "") + JsonNumber(values[i], 17);
        return strJson + "]";
    }
    default:
        return parameter.GetString(); // the integers
    }
}

// One object per parameter, holding its type name, numeric tag and name. A block adds a
// "parameters" array built by recursion, a binary block adds its size and head, and anything else
// adds its value. Raw inserts text that is already JSON, so what is passed to it comes from
// JsonQuoted, JsonValue or a nested JsonTree.
std::string JsonTree(const CParameter& parameter)
{
    mirrin_host::CJsonObject json;
    json.Add("type", ParameterTypeName(parameter.GetType()))
        .Add("tag", static_cast<int>(parameter.GetType()))
        .Raw("name", mirrin_host::JsonQuoted(parameter.GetName()));
    if (parameter.GetType() == PTParameterBlock) {
        const CParameterBlock& block = static_cast<const CParameterBlock&>(parameter);
        std::string strList = "[";
        for (size_t i = 0; i < block.GetCount(); ++i)
            strList += (i ? ", " : "") + JsonTree(*block.GetParameter(i));
        json.Raw("parameters", strList + "]");
    } else if (parameter.GetType() == PTBinary) {
        const CBinaryBlock* pBlock =
            static_cast<const CBinaryBlockParameter&>(parameter).GetValue();
        json.Add("size", static_cast<long long>(pBlock ? pBlock->GetSize() : 0))
            .Add("head", Head(pBlock));
    } else {
        json.Raw("value", JsonValue(parameter));
    }
    return json.Str();
}

// Writes the status, its explanation and the reason to stderr. With --json it also prints them as
// one object on stdout, so a script reading stdout still gets JSON on failure. The message passes
// through JsonValidUtf8 before being added. Always returns kExitFailure.
int Fail(const char* pPath, int nStatus, const char* pReason, bool bJson)
{
    std::string strMessage;
    GetErrorExplination(nStatus, &strMessage);
    std::fprintf(stderr, "mirrin block: %s: status %d: %s (%s)\n", pPath, nStatus,
                 strMessage.c_str(), pReason);
    if (bJson) {
        mirrin_host::CJsonObject json;
        json.Raw("file", mirrin_host::JsonQuoted(pPath))
            .Add("status", nStatus)
            .Add("message", mirrin_host::JsonValidUtf8(strMessage))
            .Add("reason", pReason);
        std::printf("%s\n", json.Str().c_str());
    }
    return kExitFailure;
}

// Gives the likely cause of a session-loader status; any status other than the two listed is put
// down to the block after the header.
const char* SessionReason(int nStatus)
{
    switch (nStatus) {
    case kStatusUnknownBlockHeader:
        return "the session header or its name table is malformed";
    case kStatusCancelled:
        return "cancelled";
    default:
        return "the block after the session header is malformed";
    }
}

// Reads the whole file into memory, then uses LooksLikeSession to choose the session or plain
// loader. It loads into one CParameterBlock while the progress indicator runs, then either reports
// the failure or prints the tree.
int Dump(const char* pPath, bool bJson)
{
    std::vector<unsigned char> data;
    try {
        CFileIO file;
        const CFileName name(pPath);
        // Open returns the file length; a file that cannot be opened throws CFileIOException, and
        // its status is reported by the handler below.
        const unsigned long nLength = file.Open(&name, false, false);
        data.resize(nLength);
        // A short read is reported as a system error. An empty file skips the read and reaches the
        // loaders with zero bytes, where they decide its fate.
        if (nLength && file.Read(nLength, data.data()) != nLength)
            return Fail(pPath, kStatusSystemError, "the file cannot be read", bJson);
    } catch (const CFileIOException& e) {
        return Fail(pPath, e.GetStatus(),
                    "the file cannot be opened: missing, a folder, or no permission", bJson);
    }

    SessionHeader header;
    const bool bSession = LooksLikeSession(data, &header);
    // Progress is started before loading and stopped right after, whatever the outcome; the block
    // is built with AppProgress, and the step count is the byte count.
    AppProgress.Start(true, true, false);
    AppProgress.SetTitle("Reading block");
    AppProgress.SetSteps(static_cast<long>(data.size()));
    CParameterBlock block(&AppProgress, data.size());
    int nStatus = 0;
    long nConsumed = 0;
    if (bSession) {
        // The only header offered to the loader is the identifier just read from the file, so any
        // identifier is accepted, as the help says.
        const std::vector<CBinaryHeader> accepted = {{header.strIdentifier.c_str(), true}};
        nStatus = block.LoadBinarySessionFromMemory(&accepted, data.data(), data.size(), nullptr);
    } else {
        // LoadBlock returns the number of bytes it consumed, or a negative value on failure;
        // failure is mapped to kStatusUnsupportedStructure.
        nConsumed = block.LoadBlock(nullptr, data.size(), data.data());
        if (nConsumed < 0)
            nStatus = kStatusUnsupportedStructure;
    }
    AppProgress.Stop();
    if (nStatus != 0)
        return Fail(pPath, nStatus,
                    bSession ? SessionReason(nStatus)
                             : "not a plain block: a count, tag or size does not fit the file",
                    bJson);
    // A session counts as fully read. A plain block may stop before the end of the file, and the
    // bytes left over only cause a warning. Example: a 100-byte file whose block takes 96 bytes
    // warns about 4 bytes.
    const unsigned long nUnread =
        bSession ? 0 : data.size() - static_cast<unsigned long>(nConsumed);
    if (nUnread)
        std::fprintf(stderr, "mirrin block: %s: warning: %lu bytes after the block were not read\n",
                     pPath, nUnread);

    if (bJson) {
        mirrin_host::CJsonObject json;
        json.Raw("file", mirrin_host::JsonQuoted(pPath))
            .Add("form", bSession ? "session" : "plain")
            .Add("bytes", static_cast<long long>(data.size()));
        if (bSession)
            json.Raw("header", mirrin_host::JsonQuoted(header.strIdentifier))
                .Add("version", static_cast<long long>(header.nVersion))
                .Add("names", static_cast<long long>(header.nNames));
        else
            json.Add("unread", static_cast<long long>(nUnread));
        json.Raw("root", JsonTree(block));
        std::printf("%s\n", json.Str().c_str());
    } else {
        std::printf("file: %s\n", Printable(pPath).c_str());
        if (bSession)
            std::printf("form: binary session %s, version %u, %u names\n",
                        Printable(header.strIdentifier).c_str(), header.nVersion, header.nNames);
        else
            std::printf("form: plain block, %zu bytes\n", data.size());
        PrintTree(block, 0);
    }
    return kExitOK;
}

// Words may come in any order: the first word that is not an option is the action, the second is
// the file. A lone "-" counts as a word. --help ends parsing wherever it appears, but an error met
// earlier in the list is reported first.
int RunBlock(int argc, char** argv)
{
    const char* pAction = nullptr;
    const char* pPath = nullptr;
    bool bJson = false;
    for (int i = 1; i < argc; ++i) {
        if (!std::strcmp(argv[i], "--help") || !std::strcmp(argv[i], "-h")) {
            std::fputs(kBlockHelp, stdout);
            return kExitOK;
        }
        if (!std::strcmp(argv[i], "--json")) {
            bJson = true;
        } else if (argv[i][0] == '-' && argv[i][1] != '\0') {
            std::fprintf(stderr, "mirrin block: unknown option '%s'\n\n%s", argv[i], kBlockHelp);
            return kExitUsage;
        } else if (!pAction) {
            pAction = argv[i];
        } else if (!pPath) {
            pPath = argv[i];
        } else {
            std::fprintf(stderr, "mirrin block: expected one file, got '%s' and '%s'\n\n%s", pPath,
                         argv[i], kBlockHelp);
            return kExitUsage;
        }
    }
    // dump is the only action; a missing action or any other word is a usage error that quotes
    // what was given.
    if (!pAction || std::strcmp(pAction, "dump") != 0) {
        std::fprintf(stderr, "mirrin block: expected the action 'dump'%s%s%s\n\n%s",
                     pAction ? ", got '" : "", pAction ? pAction : "", pAction ? "'" : "",
                     kBlockHelp);
        return kExitUsage;
    }
    if (!pPath) {
        std::fprintf(stderr, "mirrin block dump: expected a file\n\n%s", kBlockHelp);
        return kExitUsage;
    }
    return Dump(pPath, bJson);
}

} // namespace

MIRRIN_COMMAND("block", "prints a parameter block or binary session file", RunBlock);
