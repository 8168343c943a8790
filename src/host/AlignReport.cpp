/*
 * Turns a finished job's request and result into one JSON report with a fixed set of keys, and
 * packs a short record of the job into length-prefixed fields that a parent process can read back.
 * AlignResultJson builds the report from local helpers that format regions, candidate distances
 * and measures that may be missing. MakeAlignRecord sums up the result and embeds that report.
 * EncodeAlignRecord and DecodeAlignRecord write and read the record's fields in one fixed order,
 * status first, and decoding accepts only a single whole record.
 */
#include "host/AlignReport.h"

#include "foundation/Status.h"
#include "host/JsonWriter.h"

#include <cstdio>
#include <cstdlib>

namespace mirrin_host {

namespace {

std::string FormatNumber(double d)
{
    char buf[32];
    // %.10g keeps up to ten significant digits and drops trailing zeros, so a beam of 30000 prints
    // as 30000.
    std::snprintf(buf, sizeof buf, "%.10g", d);
    return buf;
}

// A measure that was never taken (negative) is null.
std::string OrNull(double d)
{
    // Written as a negated comparison so that NaN also becomes null, not just negative values.
    if (!(d >= 0.0))
        return "null";
    CJsonObject one;
    one.Add("v", d);
    const std::string strOne = one.Str();
    // The number is formatted the way CJsonObject formats every other number, then sliced out: 6
    // skips the {"v": prefix with its space, and 7 also drops the closing brace.
    return strOne.substr(6, strOne.size() - 7); // the value of {"v": ...}
}

std::string StringOrNull(const std::string& str)
{
    // An empty string becomes JSON null; anything else is escaped and quoted.
    return str.empty() ? std::string("null") : "\"" + JsonEscape(str) + "\"";
}

std::string RegionJson(const RegionPlan& plan)
{
    // A zero sample rate divides by 1, so times come out in samples instead of dividing by zero.
    const double dRate = plan.info.nSampleRate > 0 ? plan.info.nSampleRate : 1.0;
    CJsonObject json;
    // The end is exclusive: nFirst 48000 with nCount 96000 at 48000 Hz gives start 1 and end 3.
    json.Add("start", plan.nFirst / dRate).Add("end", (plan.nFirst + plan.nCount) / dRate);
    // -1 means the lead-in search heard no sound, and that is reported as null.
    if (plan.nFirstSound >= 0)
        json.Add("first_sound", plan.nFirstSound / dRate);
    else
        json.Raw("first_sound", "null");
    return json.Str();
}

std::string TrialsJson(const std::vector<CandidateTrial>& trials)
{
    std::string strTrials = "{";
    for (size_t i = 0; i < trials.size(); ++i) {
        const CandidateTrial& trial = trials[i];
        // The alternative aligner's result does not depend on the preset, so it is keyed "orvo"
        // and the others by preset number.
        const std::string strKey =
            trial.bOrvo ? "orvo" : std::to_string(static_cast<int>(trial.nPreset));
        char buf[96];
        // Successful candidates show their distance to four significant digits (0.123456 prints
        // 0.1235); failed ones show null.
        if (trial.nStatus == 0)
            std::snprintf(buf, sizeof buf, "%s\"%s\": %.4g", i ? ", " : "", strKey.c_str(),
                          trial.dDistance);
        else
            std::snprintf(buf, sizeof buf, "%s\"%s\": null", i ? ", " : "", strKey.c_str());
        strTrials += buf;
    }
    return strTrials + "}";
}

// Writes the field as length, colon, bytes: "abc" becomes 3:abc, and an empty field becomes 0:.
void AppendField(const std::string& strField, std::string* pOut)
{
    *pOut += std::to_string(strField.size());
    *pOut += ':';
    *pOut += strField;
}

bool ReadField(const std::string& strBytes, size_t* pPos, std::string* pField)
{
    const size_t nColon = strBytes.find(':', *pPos);
    // Rejects a missing colon, an empty length, or a length of more than 18 digits.
    if (nColon == std::string::npos || nColon == *pPos || nColon - *pPos > 18)
        return false;
    size_t nLength = 0;
    for (size_t i = *pPos; i < nColon; ++i) {
        if (strBytes[i] < '0' || strBytes[i] > '9')
            return false;
        nLength = nLength * 10 + static_cast<size_t>(strBytes[i] - '0');
    }
    // The declared length must fit within the bytes after the colon; nColon is below size(), so
    // the subtraction cannot wrap.
    if (nLength > strBytes.size() - nColon - 1)
        return false;
    *pField = strBytes.substr(nColon + 1, nLength);
    *pPos = nColon + 1 + nLength;
    return true;
}

} // namespace

std::string AlignResultJson(const AlignRequest& request, const AlignResult& result)
{
    const double dRate = result.nSampleRate > 0 ? result.nSampleRate : 1.0;
    CJsonObject json;
    // Every key is there whether the job succeeded or not; what is not known is null.
    const bool bDone = result.nStatus == 0;
    // The preset and aligner are reported once any candidate ran or the job succeeded.
    const bool bAligned = !result.trials.empty() || bDone;
    json.Add("schema", kAlignReportSchema);
    // A refused request never ran, so its status is null even though the result carries one.
    if (result.bRequestRefused)
        json.Raw("status", "null");
    else
        json.Add("status", result.nStatus);
    json.Add("usage_error", result.bRequestRefused)
        .Add("message", result.strMessage)
        .Add("warning", result.strWarning)
        .Add("tail_warning", result.strTailWarning);
    if (bAligned)
        json.Add("preset", static_cast<int>(result.nPreset))
            .Add("preset_name", GetTASPresetName(result.nPreset))
            .Add("aligner", result.bOrvo ? "orvo" : "itwp");
    else
        json.Raw("preset", "null").Raw("preset_name", "null").Raw("aligner", "null");
    // The beam appears only when the alternative aligner actually ran.
    json.Add("preset_choice", request.bAutoPreset ? "auto" : "fixed")
        .Raw("orvo_beam", result.bOrvoTried ? FormatNumber(request.fOrvoBeam) : "null")
        .Raw("distance", OrNull(result.dDistance))
        .Raw("distance_ratio", OrNull(result.dDistanceRatio));
    std::string strWaypoints = "[";
    for (size_t i = 0; i < result.waypoints.size(); ++i) {
        CJsonObject point;
        point.Add("guide", result.waypoints[i].dGuide).Add("dub", result.waypoints[i].dDub);
        strWaypoints += (i ? ", " : "") + point.Str();
    }
    strWaypoints += "]";
    std::string strProtected = "[";
    for (size_t i = 0; i < request.protectedSpans.size(); ++i) {
        CJsonObject span;
        span.Add("start", request.protectedSpans[i].dStart)
            .Add("end", request.protectedSpans[i].dEnd);
        strProtected += (i ? ", " : "") + span.Str();
    }
    strProtected += "]";
    json.Raw("preset_distances", TrialsJson(result.trials))
        .Raw("waypoints", strWaypoints)
        .Raw("protected", strProtected)
        .Add("guide", request.strGuide)
        .Add("dub", request.strDub)
        .Add("aligned_files", result.alignedFiles);
    // Positions and lengths exist only on success, though a known sample rate is still reported
    // after a failure.
    if (bDone)
        json.Add("channels", result.nChannels)
            .Add("sample_rate", result.nSampleRate)
            .Add("start", static_cast<long long>(result.nStart))
            .Add("end", static_cast<long long>(result.nEnd))
            .Add("start_seconds", result.nStart / dRate)
            .Add("end_seconds", result.nEnd / dRate)
            .Add("aligned_length", result.nAlignedLength)
            .Add("padding", result.nPad);
    else
        json.Raw("channels", "null")
            .Raw("sample_rate",
                 result.nSampleRate > 0 ? std::to_string(result.nSampleRate) : std::string("null"))
            .Raw("start", "null")
            .Raw("end", "null")
            .Raw("start_seconds", "null")
            .Raw("end_seconds", "null")
            .Raw("aligned_length", "null")
            .Raw("padding", "null");
    // Regions are printed only when the plan got far enough to know them.
    json.Add("edits", result.nEdits)
        .Raw("guide_region", result.bRegionsKnown ? RegionJson(result.guide) : "null")
        .Raw("dub_region", result.bRegionsKnown ? RegionJson(result.dub) : "null")
        .Raw("path_file", StringOrNull(result.strPathFile))
        .Raw("view_file", StringOrNull(result.strViewFile))
        .Raw("map_file", StringOrNull(result.strMapFile))
        .Raw("compare_file", StringOrNull(result.strCompareFile));
    return json.Str();
}

std::string RefusedRequestJson(const std::string& strMessage)
{
    AlignResult result;
    result.bRequestRefused = true;
    result.nStatus = kStatusSystemError;
    result.strMessage = strMessage;
    // A default request leaves guide, dub and protected spans empty but keeps every key.
    return AlignResultJson(AlignRequest(), result);
}

AlignRecord MakeAlignRecord(const AlignRequest& request, const AlignResult& result)
{
    AlignRecord record;
    record.nStatus = result.nStatus;
    record.strMessage = result.strMessage;
    // Joins the two warnings with a newline and skips any that are empty.
    for (const std::string* pWarning : {&result.strWarning, &result.strTailWarning}) {
        if (!pWarning->empty())
            record.strWarning += (record.strWarning.empty() ? "" : "\n") + *pWarning;
    }
    if (!result.alignedFiles.empty())
        record.strOutput = result.alignedFiles.front();
    if (result.nStatus == 0) {
        record.strAligner = result.bOrvo ? "orvo" : "itwp";
        // A ratio of -1 means nothing was measured, so strMatch stays empty; any timing warning
        // makes the match doubtful.
        if (result.dDistanceRatio >= 0.0)
            record.strMatch = result.strWarning.empty() ? "good" : "doubtful";
    }
    record.strReportJson = AlignResultJson(request, result);
    return record;
}

std::string EncodeAlignRecord(const AlignRecord& record)
{
    std::string strOut;
    // The status goes first as decimal text, so status 0 encodes as 1:0.
    AppendField(std::to_string(record.nStatus), &strOut);
    for (const std::string* pField : {&record.strMessage, &record.strWarning, &record.strOutput,
                                      &record.strAligner, &record.strMatch, &record.strReportJson})
        AppendField(*pField, &strOut);
    return strOut;
}

bool DecodeAlignRecord(const std::string& strBytes, AlignRecord* pRecord)
{
    size_t nPos = 0;
    std::string strStatus;
    AlignRecord record;
    if (!ReadField(strBytes, &nPos, &strStatus))
        return false;
    // These fields must be read in the same order EncodeAlignRecord writes them.
    for (std::string* pField : {&record.strMessage, &record.strWarning, &record.strOutput,
                                &record.strAligner, &record.strMatch, &record.strReportJson}) {
        if (!ReadField(strBytes, &nPos, pField))
            return false;
    }
    // Bytes left over after the last field mean this is not one whole record.
    if (nPos != strBytes.size())
        return false;
    char* pEnd = nullptr;
    const long nStatus = std::strtol(strStatus.c_str(), &pEnd, 10);
    // pEnd rejects a status like 12x, and the bound keeps the value within int before the cast.
    if (strStatus.empty() || *pEnd != 0 || nStatus < -1000000 || nStatus > 1000000)
        return false;
    record.nStatus = static_cast<int>(nStatus);
    *pRecord = record;
    return true;
}

} // namespace mirrin_host
