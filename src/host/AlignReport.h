// The report of an alignment job: one JSON object for scripts, and the small record a
// child process hands its parent so that the parent reads the result as data.
#pragma once

#include "host/AlignRequest.h"

#include <string>

namespace mirrin_host {

// The job's report as one JSON object (valid UTF-8 whatever the file names hold).
std::string AlignResultJson(const AlignRequest& request, const AlignResult& result);

// What a parent needs of a child's job: the status, the words for it, the warning, and
// the full JSON report.
struct AlignRecord {
    int nStatus = 0;
    std::string strMessage;
    std::string strWarning;
    std::string strReportJson;
};

// A record as bytes and back: each field as its decimal length, a colon and its bytes.
// DecodeAlignRecord is false for anything that is not one whole record.
std::string EncodeAlignRecord(const AlignRecord& record);
bool DecodeAlignRecord(const std::string& strBytes, AlignRecord* pRecord);

} // namespace mirrin_host
