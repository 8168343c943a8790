// The host side of the effect as the tests play it: a view controller made by the factory,
// driven only by the notifications and the main view's analyse mode.
#pragma once

#include "process/Mirrin_Process.h"
#include "ui/HostBridge.h"
#include "ui/MirrinView.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

inline paramPostAnalyze MakeAnalyse(const std::string& strPath, long nSamples, int nSampleRate,
                                    double dStart = 0.0)
{
    paramPostAnalyze param = {};
    std::strncpy(param.m_szFilePath, strPath.c_str(), sizeof(param.m_szFilePath) - 1);
    param.m_Region.m_dStart = dStart;
    param.m_Region.m_dLength = static_cast<double>(nSamples);
    param.m_Region.m_dSelectionEnd = static_cast<double>(nSamples);
    param.m_nSampleRate = nSampleRate;
    return param;
}

class CBridge {
public:
    CBridge()
        : m_pController(
              CMirrinViewControllerFactory().ViewControllerFromBundle(nullptr, nullptr, nullptr))
    {}

    void Analyse(bool bGuide, const std::string& strPath, long nSamples, int nSampleRate = 44100,
                 double dStart = 0.0)
    {
        CUpdateContext context;
        View()->SetAnalyseMode(&context, bGuide);
        paramPostAnalyze param = MakeAnalyse(strPath, nSamples, nSampleRate, dStart);
        EXPECT_EQ(0,
                  m_pController->NotificationReceived(kNotifyPostAnalyze, &param, sizeof(param)));
    }
    paramRenderSelectedRegion Render()
    {
        return Ask<paramRenderSelectedRegion>(kNotifyRenderSelected);
    }
    paramGetEstimatedOutput Estimate()
    {
        return Ask<paramGetEstimatedOutput>(kNotifyEstimatedOutput);
    }
    paramGetAudioFiles Files() { return Ask<paramGetAudioFiles>(kNotifyGetAudioFiles); }
    // Sends a request whose payload the bridge fills in, starting from a recognisable pattern
    // so that fields it should leave alone can be checked.
    template <typename Payload>
    Payload Ask(uint32_t nIdentifier)
    {
        Payload param;
        std::memset(&param, 0x5A, sizeof(param));
        EXPECT_EQ(0, m_pController->NotificationReceived(nIdentifier, &param, sizeof(param)));
        return param;
    }
    int64_t ChangeCount()
    {
        int64_t nCount = -1;
        EXPECT_EQ(0,
                  m_pController->NotificationReceived(kNotifyChangeCount, &nCount, sizeof(nCount)));
        return nCount;
    }
    CMirrinProcess* Process() { return m_pController->GetView()->GetProcess(); }
    CMirrinView* View() { return m_pController->GetView()->GetView(); }

    std::unique_ptr<CMirrinProjectViewController> m_pController;
};
