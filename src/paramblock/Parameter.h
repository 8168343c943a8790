// Named, typed values of a parameter block and their binary records.
//
// Every parameter has a type tag, a name and a token. Its record in a binary form is its
// name encoding followed by its value bytes, little-endian:
//   name without a token (plain block): 32-bit length n, then the n name bytes;
//   token t below 255 (session):        the one byte t;
//   token t from 255 (session):         0xFF, then t in 24 bits (tokens stay below 2^24).
// Records carry no length of their own, so a record can only be read by a parameter of its
// type. Load never reads outside the nSize bytes it is given: a name that does not fit, or
// a binary block larger than what is left, fails (-1); any other value that does not fit
// is not read (the parameter keeps its default) and only the name's bytes are counted.
// Saving past the given size, assigning a parameter of another type and saving a file
// identifier are programming errors and stop at assertions. Used by one thread.
#pragma once

#include "paramblock/BinaryBlock.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

// Type tags as stored.
enum ParameterType : int32_t {
    PTString = 1,
    PTInt = 2,
    PTDouble = 3,
    PTUInt64 = 4,
    PTFileIdType = 5,
    PTParameterBlock = 6,
    PTBool = 7,
    PTFloat = 8,
    PTSInt64 = 9,
    PTBinary = 10,
    PTDoubleArray = 103
};

// The type's short name ("int", "double", "block", ...); "unknown" for any other tag.
const char* ParameterTypeName(int32_t nType);

namespace KRL {
// A platform file identifier: two 64-bit words, both all ones when unset.
struct FileIdType {
    uint64_t m_nHigh = ~uint64_t(0);
    uint64_t m_nLow = ~uint64_t(0);
    bool operator==(const FileIdType& other) const
    {
        return m_nHigh == other.m_nHigh && m_nLow == other.m_nLow;
    }
};
} // namespace KRL

// Little-endian stores and loads of the binary forms.
void PutLE32(uint32_t nValue, unsigned char* pOut);
void PutLE64(uint64_t nValue, unsigned char* pOut);
uint32_t GetLE32(const unsigned char* pIn);
uint64_t GetLE64(const unsigned char* pIn);

class CParameter {
public:
    // The token of a name stored in full.
    static constexpr uint32_t kNoToken = 0xFFFFFFFFu;
    // Tokens must stay below this to fit the 24 bits of the long form.
    static constexpr uint32_t kTokenLimit = 1u << 24;

    virtual ~CParameter() = default;
    CParameter(const CParameter&) = delete;

    // The value as text (numbers in the standard decimal form, a bool as "1" or "0").
    virtual std::string GetString() const = 0;
    // Bytes of the record: name encoding and value.
    virtual unsigned long GetSize() const = 0;
    // Writes the record into at most nSize bytes; returns the bytes written.
    virtual unsigned long Save(unsigned long nSize, unsigned char* pOut) const = 0;
    // Reads the record from at most nSize bytes; returns the bytes consumed, or -1. With
    // pNames (a session's name table) the name is read in token form, else in full.
    virtual long Load(const std::vector<std::string>* pNames, unsigned long nSize,
                      const unsigned char* pIn) = 0;
    // The source must have this parameter's type; copies name and value, not the token.
    virtual CParameter& operator=(const CParameter& other);
    // Same type, same name byte for byte, same value.
    virtual bool operator==(const CParameter& other) const = 0;
    bool operator!=(const CParameter& other) const { return !(*this == other); }
    // A new parameter with this one's name and value (no token).
    virtual std::unique_ptr<CParameter> Clone() const = 0;

    int32_t GetType() const { return m_nType; }
    const std::string& GetName() const { return m_strName; }
    void SetName(const std::string& strName) { m_strName = strName; }
    uint32_t GetToken() const { return m_nToken; }
    void SetToken(uint32_t nToken) { m_nToken = nToken; }

    unsigned long GetSizeOfName() const;

protected:
    // A null name leaves the name empty.
    CParameter(int32_t nType, const char* pName);

    unsigned long SaveName(unsigned long nSize, unsigned char* pOut) const;
    // Bytes consumed, or -1 when the name does not fit.
    long LoadName(const std::vector<std::string>* pNames, unsigned long nSize,
                  const unsigned char* pIn);
    bool SameTypeAndName(const CParameter& other) const
    {
        return m_nType == other.m_nType && m_strName == other.m_strName;
    }

    int32_t m_nType;
    uint32_t m_nToken;
    std::string m_strName;
};

// A parameter holding one fixed-size value: the numbers, the bool and the file identifier.
template <typename T, int32_t kTag>
class CValueParameter : public CParameter {
public:
    CValueParameter() : CParameter(kTag, nullptr), m_Value() {}
    CValueParameter(const char* pName, T value) : CParameter(kTag, pName), m_Value(value) {}
    // A copy of another parameter, which must have this type.
    explicit CValueParameter(const CParameter* pOther);
    CValueParameter& operator=(const CValueParameter& other)
    {
        CParameter::operator=(other);
        m_Value = other.m_Value;
        return *this;
    }

    std::string GetString() const override;
    unsigned long GetSize() const override;
    unsigned long Save(unsigned long nSize, unsigned char* pOut) const override;
    long Load(const std::vector<std::string>* pNames, unsigned long nSize,
              const unsigned char* pIn) override;
    CValueParameter& operator=(const CParameter& other) override;
    bool operator==(const CParameter& other) const override;
    std::unique_ptr<CParameter> Clone() const override
    {
        return std::make_unique<CValueParameter>(this);
    }

    T GetValue() const { return m_Value; }
    void SetValue(T value) { m_Value = value; }

private:
    T m_Value;
};

using CIntParameter = CValueParameter<int32_t, PTInt>;
using CDoubleParameter = CValueParameter<double, PTDouble>;
using CUInt64Parameter = CValueParameter<uint64_t, PTUInt64>;
// Loadable only: saving a file identifier is not offered.
using CFileIdTypeParameter = CValueParameter<KRL::FileIdType, PTFileIdType>;
// Stored as one byte; any non-zero byte loads as true.
using CBoolParameter = CValueParameter<bool, PTBool>;
using CFloatParameter = CValueParameter<float, PTFloat>;
using CSInt64Parameter = CValueParameter<int64_t, PTSInt64>;

extern template class CValueParameter<int32_t, PTInt>;
extern template class CValueParameter<double, PTDouble>;
extern template class CValueParameter<uint64_t, PTUInt64>;
extern template class CValueParameter<KRL::FileIdType, PTFileIdType>;
extern template class CValueParameter<bool, PTBool>;
extern template class CValueParameter<float, PTFloat>;
extern template class CValueParameter<int64_t, PTSInt64>;

// Text: a 32-bit length, then the bytes without a terminator. A stored length of 0, or one
// larger than the bytes left, loads an empty text.
class CStringParameter : public CParameter {
public:
    CStringParameter() : CParameter(PTString, nullptr) {}
    CStringParameter(const char* pName, const std::string& strValue)
        : CParameter(PTString, pName), m_strValue(strValue)
    {}
    explicit CStringParameter(const CParameter* pOther);
    CStringParameter& operator=(const CStringParameter& other)
    {
        return operator=(static_cast<const CParameter&>(other));
    }

    std::string GetString() const override { return m_strValue; }
    unsigned long GetSize() const override { return GetSizeOfName() + 4 + m_strValue.size(); }
    unsigned long Save(unsigned long nSize, unsigned char* pOut) const override;
    long Load(const std::vector<std::string>* pNames, unsigned long nSize,
              const unsigned char* pIn) override;
    CStringParameter& operator=(const CParameter& other) override;
    bool operator==(const CParameter& other) const override;
    std::unique_ptr<CParameter> Clone() const override
    {
        return std::make_unique<CStringParameter>(this);
    }

    const std::string& GetValue() const { return m_strValue; }

private:
    std::string m_strValue;
};

// An array of doubles: a 32-bit count n, then n values. A count whose values do not fit in
// the bytes left loads nothing (the old values stay).
class CDoubleArrayParameter : public CParameter {
public:
    CDoubleArrayParameter() : CParameter(PTDoubleArray, nullptr) {}
    // nCount doubles follow as further arguments.
    CDoubleArrayParameter(const char* pName, int nCount, ...);
    CDoubleArrayParameter(const char* pName, std::vector<double> values)
        : CParameter(PTDoubleArray, pName), m_Values(std::move(values))
    {}
    explicit CDoubleArrayParameter(const CParameter* pOther);
    CDoubleArrayParameter& operator=(const CDoubleArrayParameter& other)
    {
        return operator=(static_cast<const CParameter&>(other));
    }

    std::string GetString() const override;
    unsigned long GetSize() const override { return GetSizeOfName() + 4 + 8 * m_Values.size(); }
    unsigned long Save(unsigned long nSize, unsigned char* pOut) const override;
    long Load(const std::vector<std::string>* pNames, unsigned long nSize,
              const unsigned char* pIn) override;
    CDoubleArrayParameter& operator=(const CParameter& other) override;
    bool operator==(const CParameter& other) const override;
    std::unique_ptr<CParameter> Clone() const override
    {
        return std::make_unique<CDoubleArrayParameter>(this);
    }

    int GetLength() const { return static_cast<int>(m_Values.size()); }
    const std::vector<double>& GetValues() const { return m_Values; }

private:
    std::vector<double> m_Values;
};

// Holds one reference to a shared binary block, or none: a 64-bit size, then the bytes.
// Copy construction shares the source's block; assignment holds a copy of it. A stored
// size of 0 loads no block; a size larger than the bytes left fails the load. A loaded
// block owns its bytes and can be saved again. Never equal to anything.
class CBinaryBlockParameter : public CParameter {
public:
    CBinaryBlockParameter() : CParameter(PTBinary, nullptr), m_pValue(nullptr) {}
    // Takes a reference to pBlock (may be null).
    CBinaryBlockParameter(const char* pName, CBinaryBlock* pBlock);
    explicit CBinaryBlockParameter(const CParameter* pOther);
    ~CBinaryBlockParameter() override;
    CBinaryBlockParameter& operator=(const CBinaryBlockParameter& other)
    {
        return operator=(static_cast<const CParameter&>(other));
    }

    std::string GetString() const override { return "Binary Block"; }
    unsigned long GetSize() const override
    {
        return GetSizeOfName() + 8 + (m_pValue ? m_pValue->GetSize() : 0);
    }
    unsigned long Save(unsigned long nSize, unsigned char* pOut) const override;
    long Load(const std::vector<std::string>* pNames, unsigned long nSize,
              const unsigned char* pIn) override;
    CBinaryBlockParameter& operator=(const CParameter& other) override;
    bool operator==(const CParameter&) const override { return false; }
    std::unique_ptr<CParameter> Clone() const override
    {
        return std::make_unique<CBinaryBlockParameter>(this);
    }

    CBinaryBlock* GetValue() const { return m_pValue; }

private:
    CBinaryBlock* m_pValue;
};
