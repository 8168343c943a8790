// The report of an alignment job: one JSON object for scripts, and the small record a
// child process hands its parent so that the parent reads the result as data.
#pragma once

#include "host/AlignRequest.h"

#include <string>

namespace mirrin_host {

// The version of the report's shape (docs/json.md); raised when a key changes meaning.
const int kAlignReportSchema = 1;

// The job's report as one JSON object (valid UTF-8 whatever the file names hold), with the
// same keys whether it succeeded or not.
std::string AlignResultJson(const AlignRequest& request, const AlignResult& result);

// The report of a request refused before any work (a usage error), in the same shape.
std::string RefusedRequestJson(const std::string& strMessage);

// What a parent needs of a child's job: the status, the words for it, the warning, and
// the full JSON report.
struct AlignRecord {
    int nStatus = 0;
    std::string strMessage;
    std::string strWarning; // the timing warning and the tail warning, one per line
    std::string strOutput;  // the first Aligned file written, or empty
    std::string strAligner; // "itwp", "orvo", or empty when none ran
    std::string strMatch;   // "good", "doubtful", or empty when not measured
    std::string strReportJson;
};

// The record of a finished job.
AlignRecord MakeAlignRecord(const AlignRequest& request, const AlignResult& result);

// A record as bytes and back: each field as its decimal length, a colon and its bytes.
// DecodeAlignRecord is false for anything that is not one whole record.
std::string EncodeAlignRecord(const AlignRecord& record);
bool DecodeAlignRecord(const std::string& strBytes, AlignRecord* pRecord);

} // namespace mirrin_host
