// libFuzzer entry for the parameter-block loaders: the plain block, the binary session and
// the colour scheme read from whatever bytes the fuzzer makes.
//
// Besides staying inside the input (AddressSanitizer watches that), a block that loads must
// save to bytes that load back into the same bytes: the loaders may refuse input, but never
// accept something they then misread.
#include "paramblock/ColourScheme.h"
#include "paramblock/ParameterBlock.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Saving a file identifier is not offered, so such blocks are only loaded.
bool CanSave(const CParameterBlock& block)
{
    for (size_t i = 0; i < block.GetCount(); ++i) {
        const CParameter* p = block.GetParameter(i);
        if (p->GetType() == PTFileIdType)
            return false;
        if (p->GetType() == PTParameterBlock && !CanSave(*static_cast<const CParameterBlock*>(p)))
            return false;
    }
    return true;
}

void Check(bool bCondition)
{
    if (!bCondition)
        std::abort();
}

void PlainRoundTrip(const CParameterBlock& block)
{
    if (!CanSave(block))
        return;
    unsigned long nSize = 0;
    std::unique_ptr<unsigned char[]> pSaved = block.CreateBlock(&nSize);
    Check(pSaved != nullptr);
    CParameterBlock again;
    Check(again.LoadBlock(nullptr, nSize, pSaved.get()) == static_cast<long>(nSize));
    unsigned long nAgain = 0;
    std::unique_ptr<unsigned char[]> pAgain = again.CreateBlock(&nAgain);
    Check(nAgain == nSize && std::memcmp(pAgain.get(), pSaved.get(), nSize) == 0);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* pData, size_t nSize)
{
    {
        CParameterBlock block;
        if (block.LoadBlock(nullptr, nSize, pData) >= 0)
            PlainRoundTrip(block);
    }
    {
        const std::vector<CBinaryHeader> accepted = {{kColourSchemeHeader, true}, {"F", false}};
        CParameterBlock block;
        bool bFlag = false;
        if (block.LoadBinarySessionFromMemory(&accepted, pData, nSize, &bFlag) == 0) {
            PlainRoundTrip(block);
            CComponentsColors table;
            LoadColourScheme(block, &table);
            if (CanSave(block)) {
                std::vector<unsigned char> saved;
                if (block.SaveBinarySessionToMemory("F", &saved) != 0) {
                    CParameterBlock again;
                    Check(again.LoadBinarySessionFromMemory(&accepted, saved.data(), saved.size(),
                                                            nullptr) == 0);
                    std::vector<unsigned char> savedAgain;
                    again.SaveBinarySessionToMemory("F", &savedAgain);
                    Check(savedAgain == saved);
                }
            }
        }
    }
    return 0;
}
