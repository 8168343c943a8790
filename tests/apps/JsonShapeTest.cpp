// Every --json report of align parses as JSON and has one shape, whether the run succeeded,
// failed in the engine, failed on a file, or was refused as given.
#include "CommandFixture.h"

#include <nlohmann/json.hpp>

#include <set>

using namespace mirrin_test;

namespace {

// The fixture adds nothing; each case passes its own arguments to Run.
class JsonShape : public CCommandTest {};

// Collects the names of a report's top-level members as a set, so two reports compare equal by
// their keys alone, in any order.
std::set<std::string> Keys(const nlohmann::json& report)
{
    std::set<std::string> keys;
    for (auto it = report.begin(); it != report.end(); ++it)
        keys.insert(it.key());
    return keys;
}

} // namespace

TEST_F(JsonShape, EveryOutcomeHasTheSameKeysAndNoPlaceholders)
{
    const std::string strGuide = WriteSpeech("guide.wav", 1.5, 1, 51);
    const std::string strDub = WriteSpeech("take.wav", 1.6, 1, 51);
    const std::string strShort = WriteSpeech("short.wav", 0.1, 1, 52);
    const std::string strFiles = Q(strGuide) + " " + Q(strDub);
    // Exit 0 is a success, 1 a failure on a file or in the engine (the 0.1 s take), and 2 a
    // refusal of the arguments themselves.
    const struct {
        const char* pName;
        std::string strArgs;
        int nExit;
    } cases[] = {
        {"success", strFiles + " --out " + Q(Out()), 0},
        {"missing file", Q(strGuide) + " " + Q(Out() + "/none.wav") + " --out " + Q(Out()), 1},
        {"too short for the aligner", Q(strGuide) + " " + Q(strShort) + " --out " + Q(Out()), 1},
        {"range outside the file", strFiles + " --out " + Q(Out()) + " --dub-range 5:", 2},
        {"unknown option", strFiles + " --out " + Q(Out()) + " --loud", 2},
    };
    // Filled from the first case, the success, so every later report must carry exactly the keys a
    // successful report has.
    std::set<std::string> shape;
    for (const auto& c : cases) {
        const RunResult r = Run(c.strArgs + " --json --quiet");
        EXPECT_EQ(c.nExit, r.nExit) << c.pName << "\n" << r.strErr;
        nlohmann::json report;
        // ASSERT stops the whole test at the first output that is not JSON, since the checks after
        // it would only throw.
        ASSERT_NO_THROW(report = nlohmann::json::parse(r.strOut)) << c.pName << "\n" << r.strOut;
        ASSERT_TRUE(report.is_object()) << c.pName;
        EXPECT_EQ(1, report["schema"]) << c.pName;
        if (shape.empty())
            shape = Keys(report);
        EXPECT_EQ(shape, Keys(report)) << c.pName;
        // usage_error must be true for the exit-2 cases and false for all the others.
        EXPECT_EQ(c.nExit == 2, report["usage_error"].get<bool>()) << c.pName;
        if (c.nExit == 0) {
            EXPECT_EQ(0, report["status"]);
            EXPECT_GE(report["distance"].get<double>(), 0.0);
        } else {
            EXPECT_FALSE(report["message"].get<std::string>().empty()) << c.pName;
            // A failed run leaves the length null instead of writing a number for it.
            EXPECT_TRUE(report["aligned_length"].is_null()) << c.pName;
        }
        // Nothing that is not known is written as -1.
        for (const char* pKey : {"distance", "distance_ratio", "aligned_length", "start", "end"})
            EXPECT_FALSE(report[pKey].is_number() && report[pKey].get<double>() < 0.0)
                << c.pName << " " << pKey;
    }
}
