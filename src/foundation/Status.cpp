/*
 * Maps each status code to the text of its enumerator's name and to a meaning in plain words, for
 * reports and diagnostics. A constant table holds one row per code. FindStatusInfo scans that
 * table from the top and hands back the matching row or null. StatusName and StatusMeaning each
 * run that scan and return one field of the row, passing null through unchanged. The table and its
 * texts have static storage and are never written, so the pointers returned stay valid for the
 * whole run and the caller must not free them. A code added to the enumeration without a row here
 * looks like a code the system never reports: both lookups answer null for it.
 */
#include "foundation/Status.h"

namespace {

// One row of the table. It is an aggregate of an int and two pointers to string literals, so the
// whole array is set up before any code runs. No constructor order can leave a lookup facing an
// empty table, even one made from another file's static initialiser.
struct MStatusInfo {
    // The status value this row describes, compared by plain equality. When two rows carry the
    // same value, only the first is ever returned, because the scan stops at its first match.
    int nCode;
    // The enumerator's name spelled as in the header, for example "kStatusFileOpen" for 3008, so a
    // report can show the name next to the number.
    const char* pName;
    // The meaning in plain words. Some entries hold a message inside escaped quotes, and the quote
    // marks are part of the string returned.
    const char* pMeaning;
};

// One row per named code; the meanings are those the header gives each name.
const MStatusInfo kStatusInfo[] = {
    {kStatusOk, "kStatusOk", "success"},
    {kStatusBufferLock, "kStatusBufferLock",
     "a buffer could not be locked in memory; shown as not enough memory"},
    {kStatusUnsupportedEditRate, "kStatusUnsupportedEditRate",
     "the editor has no low-pass table for the sample rate"},
    {kStatusPathRead, "kStatusPathRead", "the path has no entries, or an entry cannot be read"},
    {kStatusEditNoPath, "kStatusEditNoPath", "an edit along a path was asked for without a path"},
    {kStatusNoMemory, "kStatusNoMemory", "not enough memory"},
    {kStatusNotOffered, "kStatusNotOffered", "the audio file does not offer the operation"},
    {kStatusCancelled, "kStatusCancelled",
     "the user cancelled through the progress window; silent"},
    {kStatusNothingToAlign, "kStatusNothingToAlign",
     "a filter file holds no frames, or a selection is out of range"},
    {kStatusSystemError, "kStatusSystemError", "a file or system error without a code of its own"},
    {kStatusQuiet, "kStatusQuiet", "silent for the code-only report"},
    {kStatusCannotOpenInput, "kStatusCannotOpenInput",
     "an input file of an engine cannot be opened"},
    {kStatusSilent, "kStatusSilent", "never shown"},
    {kStatusBadArguments, "kStatusBadArguments",
     "the alternative aligner was called with bad arguments"},
    {kStatusDubNotLoaded, "kStatusDubNotLoaded", "\"The Dub audio file has not been loaded\""},
    {kStatusGuideNotLoaded, "kStatusGuideNotLoaded",
     "\"The Guide audio file has not been loaded\""},
    {kStatusNoEditOption, "kStatusNoEditOption", "no editing option chosen"},
    {kStatusNoAudioSelected, "kStatusNoAudioSelected",
     "the host's region is not a usable span of samples"},
    {kStatusDataCannotOpen, "kStatusDataCannotOpen", "the file cannot be opened or created"},
    {kStatusDataReadFailed, "kStatusDataReadFailed",
     "reading failed, or the header is short or wrong"},
    {kStatusDataWriteFailed, "kStatusDataWriteFailed",
     "writing failed, or the file is not open for writing"},
    {kStatusFilterBadOrder, "kStatusFilterBadOrder", "order outside 1..16"},
    {kStatusFilterBadBands, "kStatusFilterBadBands", "band count outside 1..4"},
    {kStatusFilterBadLowEdge, "kStatusFilterBadLowEdge",
     "low edge below 1 Hz or above half the rate"},
    {kStatusFilterBadHighEdge, "kStatusFilterBadHighEdge",
     "high edge below 1 Hz or above half the rate"},
    {kStatusBadFilterFiles, "kStatusBadFilterFiles",
     "filter files empty, without bands or of different bands"},
    {kStatusDubTooShortForStart, "kStatusDubTooShortForStart",
     "too few Dub frames to look for the start of its signal"},
    {kStatusNoDubStart, "kStatusNoDubStart", "\"Cannot find start of dub signal.\""},
    {kStatusNoGuideFloor, "kStatusNoGuideFloor", "the Guide's level histogram has no floor"},
    {kStatusNoDubFloor, "kStatusNoDubFloor", "the Dub's level histogram has no floor"},
    {kStatusNoGuideUpper, "kStatusNoGuideUpper", "the Guide's level histogram has no upper level"},
    {kStatusNoDubUpper, "kStatusNoDubUpper", "the Dub's level histogram has no upper level"},
    {kStatusNegativeLevel, "kStatusNegativeLevel", "a negative level in a filter buffer"},
    {kStatusPathReachedEnd, "kStatusPathReachedEnd", "the path ran past the last Dub frame"},
    {kStatusNoPath, "kStatusNoPath", "\"No path found through synch points.\""},
    {kStatusPoolExhausted, "kStatusPoolExhausted",
     "the alternative aligner's node pool is used up"},
    {kStatusOrvoBookkeeping, "kStatusOrvoBookkeeping",
     "the alternative aligner lost track of its nodes"},
    {kStatusOrvoBadArgument, "kStatusOrvoBadArgument", "a negative frame count"},
    {kStatusOrvoWrongState, "kStatusOrvoWrongState",
     "called outside the initialised, reset and finished states"},
    {kStatusOrvoWindow, "kStatusOrvoWindow", "a window edge past the last Dub frame"},
    {kStatusOrvoTooLong, "kStatusOrvoTooLong", "more nodes on the way back than the path can hold"},
    {kStatusOrvoNoBestNode, "kStatusOrvoNoBestNode", "no best node where the path must go on"},
    {kStatusOrvoNotRooted, "kStatusOrvoNotRooted", "a chain that does not end at the root"},
    {kStatusOrvoNoSegment, "kStatusOrvoNoSegment", "a settled stretch of path could not be found"},
    {kStatusGuideTooLong, "kStatusGuideTooLong", "the Guide selection is longer than 120 s"},
    {kStatusDubTooLong, "kStatusDubTooLong", "the Dub selection is longer than 120 s"},
    {kStatusLeadInWarning, "kStatusLeadInWarning",
     "the Aligned Dub may start too early; the path is complete"},
    {kStatusGuideTooShort, "kStatusGuideTooShort", "the Guide selection is not longer than 0.25 s"},
    {kStatusDubTooShort, "kStatusDubTooShort", "the Dub selection is not longer than 0.25 s"},
    {kStatusAlignerFailure, "kStatusAlignerFailure",
     "any other failure of the alternative aligner"},
    {kStatusFileUnknown, "kStatusFileUnknown", "a file exception without a code of its own"},
    {kStatusNotWave, "kStatusNotWave", "not a RIFF \"WAVE\" file, or no \"fmt \" chunk"},
    {kStatusFileRead, "kStatusFileRead", "a read failed or came back short"},
    {kStatusFileWrite, "kStatusFileWrite", "a write failed or was accepted short"},
    {kStatusFileOpen, "kStatusFileOpen", "the file cannot be opened"},
    {kStatusFileDelete, "kStatusFileDelete", "the file cannot be closed or deleted"},
    {kStatusFilePosition, "kStatusFilePosition", "a position or length cannot be set or read"},
    {kStatusUnsupportedWave, "kStatusUnsupportedWave",
     "no \"data\" chunk, or a format that cannot be read"},
    {kStatusFileClosed, "kStatusFileClosed", "the file was used after it was closed"},
    {kStatusTooManyFades, "kStatusTooManyFades", "a third fade on one audio file"},
    {kStatusNotRegularFile, "kStatusNotRegularFile",
     "a folder, a device or a pipe where a file should be"},
    {kStatusNoVolume, "kStatusNoVolume", "no volume"},
    {kStatusIOError, "kStatusIOError", "i o error"},
    {kStatusBadName, "kStatusBadName", "bad name"},
    {kStatusFileNotFound, "kStatusFileNotFound", "file not found"},
    {kStatusWriteProtected, "kStatusWriteProtected", "write protected"},
    {kStatusFileLocked, "kStatusFileLocked", "file locked"},
    {kStatusVolumeLocked, "kStatusVolumeLocked", "volume locked"},
    {kStatusFileBusy, "kStatusFileBusy", "file busy"},
    {kStatusNoFolder, "kStatusNoFolder", "no folder"},
    {kStatusAccessDenied, "kStatusAccessDenied", "access denied"},
    {kStatusFileNotOpen, "kStatusFileNotOpen", "file not open"},
    {kStatusBadFileReference, "kStatusBadFileReference", "bad file reference"},
    {kStatusTooManyFiles, "kStatusTooManyFiles", "too many files"},
    {kStatusOpenElsewhere, "kStatusOpenElsewhere", "open elsewhere"},
    {kStatusFolderFull, "kStatusFolderFull", "folder full"},
    {kStatusDiskFull, "kStatusDiskFull", "disk full"},
    {kStatusNameIsFolder, "kStatusNameIsFolder", "name is folder"},
    {kStatusCannotMakeFolder, "kStatusCannotMakeFolder", "a folder cannot be made"},
    {kStatusUnsupportedSampleLength, "kStatusUnsupportedSampleLength", "unsupported sample length"},
    {kStatusNotAnalysed, "kStatusNotAnalysed",
     "alignment asked for before both signals are analysed"},
    {kStatusOutputExists, "kStatusOutputExists",
     "an output would replace a file without being told to"},
    {kStatusOutputIsInput, "kStatusOutputIsInput", "an output would replace one of the inputs"},
    {kStatusOutputNotAFile, "kStatusOutputNotAFile",
     "an output's name is taken by a folder or a device"},
    {kStatusOutputNameClash, "kStatusOutputNameClash",
     "two takes of one batch would write the same output"},
    {kStatusTooManyChannels, "kStatusTooManyChannels",
     "the Dub has channels the editor does not write"},
    {kStatusNoScenes, "kStatusNoScenes", "no scenes"},
    {kStatusNoLines, "kStatusNoLines", "no lines"},
    {kStatusBadSongCode, "kStatusBadSongCode", "bad song code"},
    {kStatusNoOutputPath, "kStatusNoOutputPath", "no output path"},
    {kStatusOutputPathMissing, "kStatusOutputPathMissing", "output path missing"},
    {kStatusLeftBackingEmpty, "kStatusLeftBackingEmpty", "left backing empty"},
    {kStatusRightBackingEmpty, "kStatusRightBackingEmpty", "right backing empty"},
    {kStatusGuideTrackEmpty, "kStatusGuideTrackEmpty", "guide track empty"},
    {kStatusLeadTrackEmpty, "kStatusLeadTrackEmpty", "lead track empty"},
    {kStatusRateNot44k, "kStatusRateNot44k", "rate not44k"},
    {kStatusNoRoomToSplit, "kStatusNoRoomToSplit", "no room to split"},
    {kStatusNoTextToSplit, "kStatusNoTextToSplit", "no text to split"},
    {kStatusObsoleteStructure, "kStatusObsoleteStructure", "obsolete structure"},
    {kStatusUnsupportedStructure, "kStatusUnsupportedStructure", "unsupported structure"},
    {kStatusSpotFailed, "kStatusSpotFailed",
     "the result could not be placed on the host's timeline"},
    {kStatusEmptyPlayback, "kStatusEmptyPlayback", "empty playback"},
    {kStatusRegionIsOutput, "kStatusRegionIsOutput", "region is output"},
    {kStatusSessionEmptyForProcess, "kStatusSessionEmptyForProcess", "session empty for process"},
    {kStatusNoTracksToExport, "kStatusNoTracksToExport", "no tracks to export"},
    {kStatusSessionEmptyForExport, "kStatusSessionEmptyForExport", "session empty for export"},
    {kStatusNoAudioToExport, "kStatusNoAudioToExport", "no audio to export"},
    {kStatusUnknownAudioFormat, "kStatusUnknownAudioFormat", "unknown audio format"},
    {kStatusUnknownBlockHeader, "kStatusUnknownBlockHeader",
     "no accepted header begins a saved block or session"},
};

// Shared lookup for both public functions, a linear scan whose cost grows with the number of rows.
// For example, 3008 walks the rows down to kStatusFileOpen and returns that row's address. A value
// such as 1, a negative code or any number between the named codes matches no row and ends in
// null.
const MStatusInfo* FindStatusInfo(int nCode)
{
    // The range-for takes the array's length from its type, so a row added to the table is
    // searched with no count to keep in step.
    for (const MStatusInfo& info : kStatusInfo) {
        // The test is exact, so close values never stand in for one another. 3016 finds only its
        // own row and never a neighbour such as 3015 or 3017.
        if (info.nCode == nCode)
            return &info;
    }
    // Reached only when every row has been compared without a match. Null here is how both callers
    // tell a code the system never reports.
    return nullptr;
}

} // namespace

// Returns the name text for nCode, for example "kStatusOk" for 0, or null when the code has no
// row. A caller that prints the result must test for null first.
const char* StatusName(int nCode)
{
    // Each call runs its own scan. A report that wants both the name and the meaning walks the
    // table twice, which costs little for a table of this size.
    const MStatusInfo* pInfo = FindStatusInfo(nCode);
    // The conditional keeps the null from FindStatusInfo rather than dereferencing it, so an
    // unknown code yields null and does not crash.
    return pInfo ? pInfo->pName : nullptr;
}

// Returns the meaning for nCode, for example the cancellation text for 2033, or null when the code
// has no row. It uses the same scan and the same null rule as StatusName.
const char* StatusMeaning(int nCode)
{
    // The same row is found as for StatusName, so the name and the meaning returned for one code
    // always come from one row.
    const MStatusInfo* pInfo = FindStatusInfo(nCode);
    // Null passes through for a code without a row. Otherwise the result is the row's meaning
    // string, which has static storage.
    return pInfo ? pInfo->pMeaning : nullptr;
}
