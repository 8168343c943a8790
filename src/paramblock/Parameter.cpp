/*
 * Implements the typed parameters of a parameter block and their little-endian binary form. Each
 * parameter saves its name first, then its value. The name is stored either inline as a 32-bit
 * length and its bytes, or as a token into a shared name table. Load reverses this and returns the
 * bytes it consumed, or -1. Fixed-size types share one template whose ValueCodec specialisation
 * gives each type's byte count, encoding and text form. Strings, double arrays and binary blocks
 * write a length before their data, and binary-block parameters share CBinaryBlock objects by
 * reference count.
 */
#include "paramblock/Parameter.h"

#include "foundation/Assert.h"

#include <cstdarg>
#include <cstring>
#include <locale>
#include <sstream>

// Writes the lowest byte first, so 0x01020304 becomes the bytes 04 03 02 01.
void PutLE32(uint32_t nValue, unsigned char* pOut)
{
    for (int i = 0; i < 4; ++i)
        pOut[i] = static_cast<unsigned char>(nValue >> (8 * i));
}

void PutLE64(uint64_t nValue, unsigned char* pOut)
{
    for (int i = 0; i < 8; ++i)
        pOut[i] = static_cast<unsigned char>(nValue >> (8 * i));
}

uint32_t GetLE32(const unsigned char* pIn)
{
    uint32_t nValue = 0;
    // Reads from the last byte down, so the first byte ends up lowest: the bytes 01 02 00 00 give
    // 0x0201, which is 513.
    for (int i = 3; i >= 0; --i)
        nValue = (nValue << 8) | pIn[i];
    return nValue;
}

uint64_t GetLE64(const unsigned char* pIn)
{
    uint64_t nValue = 0;
    for (int i = 7; i >= 0; --i)
        nValue = (nValue << 8) | pIn[i];
    return nValue;
}

const char* ParameterTypeName(int32_t nType)
{
    switch (nType) {
    case PTString:
        return "string";
    case PTInt:
        return "int";
    case PTDouble:
        return "double";
    case PTUInt64:
        return "uint64";
    case PTFileIdType:
        return "fileid";
    case PTParameterBlock:
        return "block";
    case PTBool:
        return "bool";
    case PTFloat:
        return "float";
    case PTSInt64:
        return "int64";
    case PTBinary:
        return "binary";
    case PTDoubleArray:
        return "double array";
    default:
        return "unknown";
    }
}

namespace {

// The standard decimal form, whatever the process's locale.
template <typename T>
std::string Decimal(T value)
{
    std::ostringstream out;
    // The classic locale keeps the decimal point as '.' and uses no digit grouping, so 1234.5
    // prints as "1234.5" whatever the process locale. Doubles keep the stream's default six
    // significant digits, so 0.1234567 prints as "0.123457".
    out.imbue(std::locale::classic());
    out << value;
    return out.str();
}

// How each fixed-size value is stored: its byte count and its little-endian form.
template <typename T>
struct ValueCodec;

template <>
struct ValueCodec<int32_t> {
    // kBytes is both the saved size that GetSize counts and the minimum number of bytes Load needs
    // before it reads a value.
    static constexpr unsigned long kBytes = 4;
    static void Put(int32_t n, unsigned char* p) { PutLE32(static_cast<uint32_t>(n), p); }
    static int32_t Get(const unsigned char* p) { return static_cast<int32_t>(GetLE32(p)); }
    static std::string Format(int32_t n) { return Decimal(n); }
};

template <>
struct ValueCodec<uint64_t> {
    static constexpr unsigned long kBytes = 8;
    static void Put(uint64_t n, unsigned char* p) { PutLE64(n, p); }
    static uint64_t Get(const unsigned char* p) { return GetLE64(p); }
    static std::string Format(uint64_t n) { return Decimal(n); }
};

template <>
struct ValueCodec<int64_t> {
    static constexpr unsigned long kBytes = 8;
    static void Put(int64_t n, unsigned char* p) { PutLE64(static_cast<uint64_t>(n), p); }
    static int64_t Get(const unsigned char* p) { return static_cast<int64_t>(GetLE64(p)); }
    static std::string Format(int64_t n) { return Decimal(n); }
};

template <>
struct ValueCodec<double> {
    static constexpr unsigned long kBytes = 8;
    static void Put(double d, unsigned char* p)
    {
        uint64_t nBits;
        // The double's bit pattern is copied unchanged into an integer so it can be written byte
        // by byte.
        std::memcpy(&nBits, &d, 8);
        PutLE64(nBits, p);
    }
    static double Get(const unsigned char* p)
    {
        const uint64_t nBits = GetLE64(p);
        double d;
        std::memcpy(&d, &nBits, 8);
        return d;
    }
    static std::string Format(double d) { return Decimal(d); }
};

template <>
struct ValueCodec<float> {
    static constexpr unsigned long kBytes = 4;
    static void Put(float f, unsigned char* p)
    {
        uint32_t nBits;
        std::memcpy(&nBits, &f, 4);
        PutLE32(nBits, p);
    }
    static float Get(const unsigned char* p)
    {
        const uint32_t nBits = GetLE32(p);
        float f;
        std::memcpy(&f, &nBits, 4);
        return f;
    }
    static std::string Format(float f) { return Decimal(f); }
};

template <>
struct ValueCodec<bool> {
    static constexpr unsigned long kBytes = 1;
    // True saves as 1, and any non-zero byte loads as true.
    static void Put(bool b, unsigned char* p) { p[0] = b ? 1 : 0; }
    static bool Get(const unsigned char* p) { return p[0] != 0; }
    static std::string Format(bool b) { return b ? "1" : "0"; }
};

template <>
struct ValueCodec<KRL::FileIdType> {
    static constexpr unsigned long kBytes = 16;
    static void Put(const KRL::FileIdType& id, unsigned char* p)
    {
        // Saved as the high half and then the low half, each little-endian, 16 bytes in all.
        PutLE64(id.m_nHigh, p);
        PutLE64(id.m_nLow, p + 8);
    }
    static KRL::FileIdType Get(const unsigned char* p)
    {
        KRL::FileIdType id;
        id.m_nHigh = GetLE64(p);
        id.m_nLow = GetLE64(p + 8);
        return id;
    }
    // The text form does not show the identifier's value.
    static std::string Format(const KRL::FileIdType&) { return "FileID"; }
};

} // namespace

// ---------------------------------------------------------------------------------------
// CParameter

CParameter::CParameter(int32_t nType, const char* pName)
    : m_nType(nType), m_nToken(kNoToken), m_strName(pName ? pName : "")
{}

CParameter& CParameter::operator=(const CParameter& other)
{
    // Assigning across types stops at the assertion. Only the name is copied here, and m_nToken
    // keeps this object's own value.
    MIRRIN_ASSERT(other.m_nType == m_nType);
    m_strName = other.m_strName;
    return *this;
}

unsigned long CParameter::GetSizeOfName() const
{
    // An inline name costs a 4-byte length plus its bytes, so "Gain" takes 8. A token takes 1 byte
    // when it is below 255 and 4 bytes otherwise.
    if (m_nToken == kNoToken)
        return 4 + m_strName.size();
    return m_nToken < 255 ? 1 : 4;
}

unsigned long CParameter::SaveName(unsigned long nSize, unsigned char* pOut) const
{
    const unsigned long nUsed = GetSizeOfName();
    MIRRIN_ASSERT(nSize >= nUsed);
    if (m_nToken == kNoToken) {
        PutLE32(static_cast<uint32_t>(m_strName.size()), pOut);
        if (!m_strName.empty())
            std::memcpy(pOut + 4, m_strName.data(), m_strName.size());
    } else if (m_nToken < 255) {
        pOut[0] = static_cast<unsigned char>(m_nToken);
    } else {
        MIRRIN_ASSERT(m_nToken < kTokenLimit);
        // The token sits in the upper 24 bits above a 255 marker byte. For example, token 300 is
        // stored as (300 << 8) + 255, and its first byte of 255 tells LoadName to read all four
        // bytes.
        PutLE32((m_nToken << 8) + 255, pOut);
    }
    return nUsed;
}

long CParameter::LoadName(const std::vector<std::string>* pNames, unsigned long nSize,
                          const unsigned char* pIn)
{
    // Without a name table the name is inline. A length longer than the bytes that follow it fails
    // with -1 instead of reading beyond nSize.
    if (!pNames) {
        if (nSize < 4)
            return -1;
        const uint32_t nLength = GetLE32(pIn);
        if (nLength > nSize - 4)
            return -1;
        m_strName.assign(reinterpret_cast<const char*>(pIn + 4), nLength);
        return 4 + static_cast<long>(nLength);
    }
    if (nSize < 1)
        return -1;
    uint32_t nToken = pIn[0];
    long nUsed = 1;
    // A first byte of 255 marks the four-byte form, which is decoded by shifting the marker off:
    // 300 comes back from (300 << 8) + 255.
    if (nToken == 255) {
        if (nSize < 4)
            return -1;
        nToken = GetLE32(pIn) >> 8;
        nUsed = 4;
    }
    // A token past the table names nothing: the parameter loads with an empty name.
    m_strName = nToken < pNames->size() ? (*pNames)[nToken] : std::string();
    return nUsed;
}

// ---------------------------------------------------------------------------------------
// Fixed-size values

template <typename T, int32_t kTag>
CValueParameter<T, kTag>::CValueParameter(const CParameter* pOther)
    : CParameter(kTag, nullptr), m_Value()
{
    // The source must have the same tag, and the assignment that follows copies both its name and
    // its value.
    MIRRIN_ASSERT(pOther->GetType() == kTag);
    *this = *pOther;
}

template <typename T, int32_t kTag>
std::string CValueParameter<T, kTag>::GetString() const
{
    return ValueCodec<T>::Format(m_Value);
}

template <typename T, int32_t kTag>
unsigned long CValueParameter<T, kTag>::GetSize() const
{
    return GetSizeOfName() + ValueCodec<T>::kBytes;
}

template <typename T, int32_t kTag>
unsigned long CValueParameter<T, kTag>::Save(unsigned long nSize, unsigned char* pOut) const
{
    // A file identifier means something only on the machine that made it.
    MIRRIN_ASSERT(kTag != PTFileIdType);
    // The size is checked against the whole buffer before anything is written, and the value
    // follows the name directly.
    const unsigned long nUsed = GetSize();
    MIRRIN_ASSERT(nSize >= nUsed);
    const unsigned long nName = SaveName(nSize, pOut);
    ValueCodec<T>::Put(m_Value, pOut + nName);
    return nUsed;
}

template <typename T, int32_t kTag>
long CValueParameter<T, kTag>::Load(const std::vector<std::string>* pNames, unsigned long nSize,
                                    const unsigned char* pIn)
{
    const long nName = LoadName(pNames, nSize, pIn);
    if (nName < 0)
        return -1;
    // LoadName succeeds only within the bytes it was given, so nName never exceeds nSize here and
    // this subtraction cannot wrap.
    const unsigned long nLeft = nSize - static_cast<unsigned long>(nName);
    // When too few bytes remain for the value, m_Value keeps its old contents and only the name's
    // length is reported.
    if (nLeft < ValueCodec<T>::kBytes)
        return nName;
    m_Value = ValueCodec<T>::Get(pIn + nName);
    return nName + static_cast<long>(ValueCodec<T>::kBytes);
}

template <typename T, int32_t kTag>
CValueParameter<T, kTag>& CValueParameter<T, kTag>::operator=(const CParameter& other)
{
    CParameter::operator=(other);
    // The static cast relies on the base operator= asserting that both sides have the same tag.
    m_Value = static_cast<const CValueParameter&>(other).m_Value;
    return *this;
}

template <typename T, int32_t kTag>
bool CValueParameter<T, kTag>::operator==(const CParameter& other) const
{
    // Values are compared with ==, so a double or float holding NaN never equals anything, itself
    // included.
    return SameTypeAndName(other) && m_Value == static_cast<const CValueParameter&>(other).m_Value;
}

// These seven type and tag pairs are the only fixed-size parameter classes this file instantiates.
template class CValueParameter<int32_t, PTInt>;
template class CValueParameter<double, PTDouble>;
template class CValueParameter<uint64_t, PTUInt64>;
template class CValueParameter<KRL::FileIdType, PTFileIdType>;
template class CValueParameter<bool, PTBool>;
template class CValueParameter<float, PTFloat>;
template class CValueParameter<int64_t, PTSInt64>;

// ---------------------------------------------------------------------------------------
// CStringParameter

CStringParameter::CStringParameter(const CParameter* pOther) : CParameter(PTString, nullptr)
{
    MIRRIN_ASSERT(pOther->GetType() == PTString);
    *this = *pOther;
}

unsigned long CStringParameter::Save(unsigned long nSize, unsigned char* pOut) const
{
    // Saved as the name, a 32-bit byte length, then the bytes with no terminator. "ab" after a
    // 1-byte token takes 1 + 4 + 2 = 7 bytes.
    const unsigned long nUsed = GetSize();
    MIRRIN_ASSERT(nSize >= nUsed);
    unsigned char* p = pOut + SaveName(nSize, pOut);
    PutLE32(static_cast<uint32_t>(m_strValue.size()), p);
    if (!m_strValue.empty())
        std::memcpy(p + 4, m_strValue.data(), m_strValue.size());
    return nUsed;
}

long CStringParameter::Load(const std::vector<std::string>* pNames, unsigned long nSize,
                            const unsigned char* pIn)
{
    const long nName = LoadName(pNames, nSize, pIn);
    if (nName < 0)
        return -1;
    const unsigned long nLeft = nSize - static_cast<unsigned long>(nName);
    // With fewer than 4 bytes after the name the old value is kept, and a length running past the
    // data clears the value. Both cases return only the name's size.
    if (nLeft < 4)
        return nName;
    const uint32_t nLength = GetLE32(pIn + nName);
    if (nLength > nLeft - 4) {
        m_strValue.clear();
        return nName;
    }
    m_strValue.assign(reinterpret_cast<const char*>(pIn + nName + 4), nLength);
    return nName + 4 + static_cast<long>(nLength);
}

CStringParameter& CStringParameter::operator=(const CParameter& other)
{
    CParameter::operator=(other);
    m_strValue = static_cast<const CStringParameter&>(other).m_strValue;
    return *this;
}

bool CStringParameter::operator==(const CParameter& other) const
{
    return SameTypeAndName(other) &&
           m_strValue == static_cast<const CStringParameter&>(other).m_strValue;
}

// ---------------------------------------------------------------------------------------
// CDoubleArrayParameter

CDoubleArrayParameter::CDoubleArrayParameter(const char* pName, int nCount, ...)
    : CParameter(PTDoubleArray, pName)
{
    va_list args;
    // Each of the nCount extra arguments is read as a double, so callers must pass doubles (1.0,
    // not 1).
    va_start(args, nCount);
    for (int i = 0; i < nCount; ++i)
        m_Values.push_back(va_arg(args, double));
    va_end(args);
}

CDoubleArrayParameter::CDoubleArrayParameter(const CParameter* pOther)
    : CParameter(PTDoubleArray, nullptr)
{
    MIRRIN_ASSERT(pOther->GetType() == PTDoubleArray);
    *this = *pOther;
}

std::string CDoubleArrayParameter::GetString() const
{
    std::string strText;
    for (size_t i = 0; i < m_Values.size(); ++i)
        strText += (i ? "," : "") + Decimal(m_Values[i]);
    return strText;
}

unsigned long CDoubleArrayParameter::Save(unsigned long nSize, unsigned char* pOut) const
{
    const unsigned long nUsed = GetSize();
    MIRRIN_ASSERT(nSize >= nUsed);
    unsigned char* p = pOut + SaveName(nSize, pOut);
    // Layout is the name, a 32-bit count, then 8 bytes per value. Three values after a 1-byte
    // token take 1 + 4 + 24 = 29 bytes.
    PutLE32(static_cast<uint32_t>(m_Values.size()), p);
    p += 4;
    for (double d : m_Values) {
        ValueCodec<double>::Put(d, p);
        p += 8;
    }
    return nUsed;
}

long CDoubleArrayParameter::Load(const std::vector<std::string>* pNames, unsigned long nSize,
                                 const unsigned char* pIn)
{
    const long nName = LoadName(pNames, nSize, pIn);
    if (nName < 0)
        return -1;
    const unsigned long nLeft = nSize - static_cast<unsigned long>(nName);
    if (nLeft < 4)
        return nName;
    // Widening the count to 64 bits keeps nCount * 8 from overflowing, because the largest 32-bit
    // count times 8 still fits.
    const uint64_t nCount = GetLE32(pIn + nName);
    // The count is checked against the bytes left before anything is allocated.
    if (nCount * 8 > nLeft - 4)
        return nName;
    const unsigned char* p = pIn + nName + 4;
    m_Values.assign(static_cast<size_t>(nCount), 0.0);
    for (double& d : m_Values) {
        d = ValueCodec<double>::Get(p);
        p += 8;
    }
    return nName + 4 + static_cast<long>(nCount * 8);
}

CDoubleArrayParameter& CDoubleArrayParameter::operator=(const CParameter& other)
{
    CParameter::operator=(other);
    m_Values = static_cast<const CDoubleArrayParameter&>(other).m_Values;
    return *this;
}

bool CDoubleArrayParameter::operator==(const CParameter& other) const
{
    if (!SameTypeAndName(other))
        return false;
    const std::vector<double>& theirs = static_cast<const CDoubleArrayParameter&>(other).m_Values;
    if (theirs.size() != m_Values.size())
        return false;
    for (size_t i = 0; i < m_Values.size(); ++i)
        if (m_Values[i] != theirs[i])
            return false;
    return true;
}

// ---------------------------------------------------------------------------------------
// CBinaryBlockParameter

CBinaryBlockParameter::CBinaryBlockParameter(const char* pName, CBinaryBlock* pBlock)
    : CParameter(PTBinary, pName), m_pValue(pBlock)
{
    // The parameter holds one reference for as long as it keeps the block. A null block is allowed
    // and saves as size 0.
    if (m_pValue)
        m_pValue->AddReference();
}

CBinaryBlockParameter::CBinaryBlockParameter(const CParameter* pOther)
    : CParameter(PTBinary, nullptr), m_pValue(nullptr)
{
    MIRRIN_ASSERT(pOther->GetType() == PTBinary);
    m_strName = pOther->GetName();
    // Copying through this constructor shares the same block and adds a reference, whereas
    // operator= below copies the data into a new block.
    m_pValue = static_cast<const CBinaryBlockParameter*>(pOther)->m_pValue;
    if (m_pValue)
        m_pValue->AddReference();
}

CBinaryBlockParameter::~CBinaryBlockParameter()
{
    // Drops this parameter's reference. If it was the last one, the block deletes itself together
    // with its data.
    if (m_pValue)
        m_pValue->ReleaseReference();
}

unsigned long CBinaryBlockParameter::Save(unsigned long nSize, unsigned char* pOut) const
{
    const unsigned long nUsed = GetSize();
    MIRRIN_ASSERT(nSize >= nUsed);
    unsigned char* p = pOut + SaveName(nSize, pOut);
    // A parameter with no block saves an 8-byte size of 0, which Load reads back as no block.
    if (!m_pValue) {
        PutLE64(0, p);
        return nUsed;
    }
    // A block that wraps something other than plain bytes cannot be saved, and reaching here with
    // one stops at the assertion.
    MIRRIN_ASSERT(m_pValue->CanSave());
    PutLE64(m_pValue->GetSize(), p);
    if (m_pValue->GetSize())
        std::memcpy(p + 8, m_pValue->GetData(), static_cast<size_t>(m_pValue->GetSize()));
    return nUsed;
}

long CBinaryBlockParameter::Load(const std::vector<std::string>* pNames, unsigned long nSize,
                                 const unsigned char* pIn)
{
    // Load expects a parameter that holds no block yet; loading into one that already holds a
    // block stops at the assertion.
    MIRRIN_ASSERT(m_pValue == nullptr);
    const long nName = LoadName(pNames, nSize, pIn);
    if (nName < 0)
        return -1;
    const unsigned long nLeft = nSize - static_cast<unsigned long>(nName);
    if (nLeft < 8)
        return nName;
    const uint64_t nBytes = GetLE64(pIn + nName);
    // Checked before anything is allocated: a size is only believed when the bytes exist.
    if (nBytes > nLeft - 8)
        return -1;
    // A zero size leaves the block null, which mirrors how Save writes a parameter without a
    // block.
    if (nBytes > 0) {
        m_pValue = CBinaryBlock::FromBytes(pIn + nName + 8, nBytes);
        m_pValue->AddReference();
    }
    return nName + 8 + static_cast<long>(nBytes);
}

CBinaryBlockParameter& CBinaryBlockParameter::operator=(const CParameter& other)
{
    CParameter::operator=(other);
    const CBinaryBlock* pSource = static_cast<const CBinaryBlockParameter&>(other).m_pValue;
    // The copy is taken before the old block is released, in case both are the same.
    CBinaryBlock* pCopy = pSource ? pSource->Copy() : nullptr;
    // The new copy receives this parameter's single reference, and the old block loses one,
    // deleting itself if that was its last. Assigning from a parameter without a block leaves this
    // one without a block.
    if (pCopy)
        pCopy->AddReference();
    if (m_pValue)
        m_pValue->ReleaseReference();
    m_pValue = pCopy;
    return *this;
}
