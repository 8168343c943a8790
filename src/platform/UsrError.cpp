/*
 * Turns integer status codes into the title and text of a modal alert and shows them. Codes are
 * looked up in a table ended by a code-0 row; the first matching row wins, and several codes share
 * one message. The spot-failure code is handled apart from the table, and a code with no row
 * becomes "Unknown Error: <code>". Every text passes through FormatAlertText, which cuts it to fit
 * a 4096-byte buffer without splitting a UTF-8 character. The Format functions only build strings;
 * the Report functions build them and then hand them to DisplayMessageBox. OSToStatus maps classic
 * file-system error numbers into these codes.
 */
#include "platform/UsrError.h"

#include "foundation/FileIO.h"
#include "platform/Alert.h"

#include <cstdarg>
#include <cstdio>

// Title formats are formatted with strProductTitle as their one argument. refErrorPreamble and
// refWarningPreamble contain no conversion, so they ignore that argument and print as written.
const char* const refErrorPreamble = "Mirrin failed to complete the last operation.";
const char* const refFileErrorPreamble =
    "Mirrin failed to complete the last operation on the file %s";
const char* const refWarningPreamble = "Warning: Mirrin may have had a problem.";
const char* const strSpotAudio = "Spot Audio";
const char* const strFailedSpotProTools = "Failed to spot audio file into Pro Tools";
const char* const strProductTitle = "Mirrin Project";

static const char* const kUnknownError = "Unknown Error: %d";
static const char* const kFailedSpotFile = "Failed to spot audio file (%s) into Pro Tools.";

// These messages are shared by several rows, so paired codes such as the guide and dub floor and
// upper statuses show identical words.
static const char* const kNoMemory = "There is insufficient memory available.";
static const char* const kNoGuideSignal = "No signal was detected in the guide audio.";
static const char* const kNoDubSignal = "No signal was detected in the dub audio.";

// The texts keep their historical wording, slips included: users and support notes
// quote them.
const AlertMessage AlertMessages[] = {
    {kStatusNoMemory, kNoMemory, nullptr},
    {kStatusBufferLock, kNoMemory, nullptr},
    {kStatusNoVolume, "The specified volume does not exist.", nullptr},
    {kStatusIOError, "A transfer error occured while accessing a file.", nullptr},
    {kStatusBadName, "A file had a bad name.", nullptr},
    {kStatusFileNotFound, "A file did not exist.", nullptr},
    {kStatusWriteProtected, "It needs to write to a file which is write protected.", nullptr},
    {kStatusFileLocked, "It needs to write to a file which is locked.", nullptr},
    {kStatusVolumeLocked, "It needs to write to a file on a locked volume.", nullptr},
    {kStatusFileBusy, "It needs to write to a file which is being used by another program.",
     nullptr},
    {kStatusNoFolder, "It could locate a directory.", nullptr},
    {kStatusAccessDenied, "It did not has access rights to a file.", nullptr},
    {kStatusFileNotOpen, "It attempted to access a file which was not open.", nullptr},
    {kStatusBadFileReference, "it had a bad file reference number.", nullptr},
    {kStatusTooManyFiles, "Too many files are open.", nullptr},
    {kStatusOpenElsewhere, "It attempted to access a file which is used by another application.",
     nullptr},
    {kStatusFolderFull, "The folder is full.", nullptr},
    {kStatusDiskFull, "The disk is full.", nullptr},
    {kStatusNameIsFolder, "It attempted to create a file which has the same name as a folder.",
     nullptr},
    {kStatusNoGuideFloor, kNoGuideSignal, nullptr},
    {kStatusNoDubFloor, kNoDubSignal, nullptr},
    {kStatusNoGuideUpper, kNoGuideSignal, nullptr},
    {kStatusNoDubUpper, kNoDubSignal, nullptr},
    {kStatusUnsupportedSampleLength, "The files have an unsupported sample length.", nullptr},
    {kStatusNoPath, "No path found through synch points.", nullptr},
    {kStatusNoDubStart, "Cannot find start of dub signal.", nullptr},
    {kStatusNoAudioSelected, "No audio is selected.", nullptr},
    {kStatusNoLines, "No lines defined.", nullptr},
    {kStatusNoScenes, "No scenes defined.", nullptr},
    {kStatusBadSongCode, "Song Code must be between 100000 and 200000.", nullptr},
    {kStatusNoOutputPath, "Output path not set.", nullptr},
    {kStatusOutputPathMissing, "Output path does not exists.", nullptr},
    {kStatusLeftBackingEmpty, "Left backing track is empty.", nullptr},
    {kStatusRightBackingEmpty, "Right backing track is empty.", nullptr},
    {kStatusGuideTrackEmpty, "Guide track is empty.", nullptr},
    {kStatusLeadTrackEmpty, "Lead track is empty.", nullptr},
    {kStatusRateNot44k, "Audio sample rate must be 44.1K.", nullptr},
    {kStatusNoRoomToSplit,
     "Not enough space to split the text. Each word requires at least 0.05 seconds.", nullptr},
    {kStatusNoTextToSplit, "No text to split.", nullptr},
    {kStatusObsoleteStructure, "Obsolete file structure.", nullptr},
    {kStatusUnsupportedStructure, "Unsupported file structure.", nullptr},
    {kStatusGuideNotLoaded, "The Guide audio file has not been loaded", nullptr},
    {kStatusDubNotLoaded, "The Dub audio file has not been loaded", nullptr},
    {kStatusGuideTooLong, "The selected Guide audio must be shorter than 120 seconds", nullptr},
    {kStatusDubTooLong, "The selected Dub audio must be shorter than 120 seconds", nullptr},
    {kStatusGuideTooShort, "The selected Guide signal must be longer than 0.25 seconds.", nullptr},
    {kStatusDubTooShort, "The selected Dub signal must be longer than 0.25 seconds.", nullptr},
    {kStatusNoEditOption,
     "You have not selected an editing option. Choose at lease one of Time, Pitch or Level.",
     nullptr},
    {kStatusLeadInWarning,
     "The length of the background audio before the Guide is longer than the length of the "
     "background audio before the Dub. This may result in the Aligned Dub starting too early."
     "\n\n"
     "For both the Guide and the Dub, move the start of each Process Control Block to about "
     "0.25 seconds before the start of the audio that you are aligning."
     "\n\n"
     "It is usually better to have slightly more background audio at the start of Dub than "
     "at the start of Guide.",
     refWarningPreamble},
    {kStatusEmptyPlayback, "Playback region is zero length - cannot play.", nullptr},
    {kStatusRegionIsOutput,
     "You cannot delete a region which is the output from a process. You must delete the process "
     "instead.",
     nullptr},
    {kStatusSessionEmptyForProcess, "You cannot add a process because the session is empty.",
     nullptr},
    {kStatusNoTracksToExport, "You cannot export because there are not tracks.", nullptr},
    {kStatusSessionEmptyForExport, "You cannot export because the session is empty.", nullptr},
    {kStatusNoAudioToExport, "You cannot export because there is no audio.", nullptr},
    {kStatusUnknownAudioFormat, "Audio file format is not recognised.", nullptr},
    {kStatusOutputExists, "An output file already exists; it was left as it was.", nullptr},
    {kStatusOutputIsInput, "An output file would replace one of the input files.", nullptr},
    {kStatusOutputNotAFile, "An output name belongs to a folder or a device, not a file.", nullptr},
    {kStatusOutputNameClash, "Two takes would write output files of the same name.", nullptr},
    {kStatusTooManyChannels, "The Dub has more channels than can be edited.", nullptr},
    {kStatusNotRegularFile, "The file is not a plain file: a folder, a device or a pipe.", nullptr},
    {kStatusUnknownBlockHeader, "The file is not a saved block of a kind this program reads.",
     nullptr},
    {kStatusOk, nullptr, nullptr},
};

// Formats into a 4096-byte buffer, as the alert always has. A cut never leaves half a
// UTF-8 character behind: the alert would refuse the whole text.
static std::string FormatAlertText(const char* pFormat, ...)
#if defined(__GNUC__)
    __attribute__((format(printf, 1, 2)))
#endif
    ;

static std::string FormatAlertText(const char* pFormat, ...)
{
    // vsnprintf returns the length the full text would have had. A result of 4096 or more means
    // the buffer holds only the first 4095 bytes and a terminating zero.
    char szBuffer[4096];
    va_list args;
    va_start(args, pFormat);
    const int nWritten = std::vsnprintf(szBuffer, sizeof szBuffer, pFormat, args);
    va_end(args);
    // A formatting error yields an empty string rather than whatever the buffer holds.
    if (nWritten < 0)
        return std::string();
    size_t nLength = static_cast<size_t>(nWritten);
    if (nLength >= sizeof szBuffer) {
        nLength = sizeof szBuffer - 1;
        // Walk back over continuation bytes (10xxxxxx) to the byte that starts the last character.
        // Then compare how many bytes that lead byte announces with how many survived the cut.
        size_t nStart = nLength;
        while (nStart > 0 && (static_cast<unsigned char>(szBuffer[nStart - 1]) & 0xC0) == 0x80)
            --nStart;
        if (nStart > 0) {
            const unsigned char cLead = static_cast<unsigned char>(szBuffer[nStart - 1]);
            const size_t nNeeded = cLead >= 0xF0 ? 4 : cLead >= 0xE0 ? 3 : cLead >= 0xC0 ? 2 : 1;
            // For example, a three-byte character whose lead sits at index 4093 keeps only indexes
            // 4093 and 4094 within the 4095 bytes. Since 2 is less than 3, the length drops to
            // 4093 and the partial character is dropped whole.
            if (nLength - (nStart - 1) < nNeeded)
                nLength = nStart - 1;
        }
    }
    return std::string(szBuffer, nLength);
}

// Title formats come from this file only; each takes the one string argument or none.
static std::string FormatTitle(const char* pTitleFormat, const char* pArgument)
{
    // pArgument is consumed only by a format that has a %s; a format without one ignores it.
    return FormatAlertText(pTitleFormat, pArgument);
}

static std::string MessageOrUnknown(int nCode)
{
    const AlertMessage* pRow = FindAlertMessage(nCode);
    // The row's message goes through "%s", so any percent sign in it prints literally and it still
    // gets the length cut.
    return pRow ? FormatAlertText("%s", pRow->pMessage) : FormatAlertText(kUnknownError, nCode);
}

const AlertMessage* FindAlertMessage(int nCode)
{
    // The loop stops at the first code-0 row, so searching for 0 returns null and nothing after
    // that row is reached.
    for (const AlertMessage* pRow = AlertMessages; pRow->nCode != 0; ++pRow) {
        if (pRow->nCode == nCode)
            return pRow;
    }
    return nullptr;
}

bool FormatStatusAlert(int nCode, std::string* pTitle, std::string* pText)
{
    // Success, a cancel, kStatusQuiet and kStatusSilent produce no alert, and the output strings
    // are left untouched.
    if (nCode == 0 || nCode == kStatusCancelled || nCode == kStatusQuiet || nCode == kStatusSilent)
        return false;
    std::string strTitle, strText;
    // This code is checked before the table lookup, so its fixed title and text are used whatever
    // the table holds.
    if (nCode == kStatusSpotFailed) {
        strTitle = strSpotAudio;
        strText = strFailedSpotProTools;
    } else if (const AlertMessage* pRow = FindAlertMessage(nCode)) {
        // A row without its own title format uses the generic error title; the lead-in warning row
        // uses the warning title instead.
        strTitle = FormatTitle(pRow->pTitleFormat ? pRow->pTitleFormat : refErrorPreamble,
                               strProductTitle);
        strText = FormatAlertText("%s", pRow->pMessage);
    } else {
        // For a code N with no row, the generic title is used and the text reads "Unknown Error:
        // N".
        strTitle = refErrorPreamble;
        strText = FormatAlertText(kUnknownError, nCode);
    }
    // Each output is written only when its pointer is non-null, so a caller may ask for the title
    // alone or the text alone.
    if (pTitle)
        *pTitle = strTitle;
    if (pText)
        *pText = strText;
    return true;
}

bool FormatFileStatusAlert(const std::string& strFileName, int nCode, std::string* pTitle,
                           std::string* pText)
{
    // Here kStatusQuiet is not silent: it is looked up like any other code and shown.
    if (nCode == 0 || nCode == kStatusCancelled || nCode == kStatusSilent)
        return false;
    std::string strTitle, strText;
    if (nCode == kStatusSpotFailed) {
        strTitle = strSpotAudio;
        // The file name fills the spot-failure text. Every other code puts the file name in the
        // title and the code's message, or the unknown-error text, in the body.
        strText = FormatAlertText(kFailedSpotFile, strFileName.c_str());
    } else {
        strTitle = FormatTitle(refFileErrorPreamble, strFileName.c_str());
        strText = MessageOrUnknown(nCode);
    }
    if (pTitle)
        *pTitle = strTitle;
    if (pText)
        *pText = strText;
    return true;
}

// Builds the alert and then shows it; a silent code skips the display entirely.
void ReportStatusError(int nCode)
{
    std::string strTitle, strText;
    if (FormatStatusAlert(nCode, &strTitle, &strText))
        DisplayMessageBox(strTitle.c_str(), strText.c_str());
}

void ReportStatusError(const std::string& strFileName, int nCode)
{
    std::string strTitle, strText;
    if (FormatFileStatusAlert(strFileName, nCode, &strTitle, &strText))
        DisplayMessageBox(strTitle.c_str(), strText.c_str());
}

void GetErrorExplination(int nCode, std::string* pText)
{
    // Unlike the alert builders, this does not filter code 0, which has no row and so yields
    // "Unknown Error: 0". A null pText returns at once.
    if (nCode == kStatusCancelled || nCode == kStatusQuiet || !pText)
        return;
    *pText = MessageOrUnknown(nCode);
}

void FormatCCodeExceptionAlert(const CCodeException& exception, std::string* pTitle,
                               std::string* pText)
{
    // Title and text are independent: either pointer may be null, and the description is cut to
    // the buffer like every other text.
    if (pTitle)
        *pTitle = "Error";
    if (pText)
        *pText = FormatAlertText("Exception: %s", exception.GetDescription().c_str());
}

void ReportCCodeException(CCodeException& exception)
{
    // No status is involved, so this alert is always shown.
    std::string strTitle, strText;
    FormatCCodeExceptionAlert(exception, &strTitle, &strText);
    DisplayMessageBox(strTitle.c_str(), strText.c_str());
}

int OSToStatus(short nOSErr)
{
    // Both -37 and -50 become kStatusBadName, and both -44 and -54 become kStatusWriteProtected.
    // Any number not listed becomes kStatusSystemError, while 0 stays 0 for success.
    switch (nOSErr) {
    case 0:
        return 0;
    case -33:
        return kStatusFolderFull; // directory full
    case -34:
        return kStatusDiskFull; // disk full
    case -35:
        return kStatusNoVolume; // no such volume
    case -36:
        return kStatusIOError; // I/O error
    case -37:
        return kStatusBadName; // bad name
    case -38:
        return kStatusFileNotOpen; // file not open
    case -42:
        return kStatusTooManyFiles; // too many files open
    case -43:
        return kStatusFileNotFound; // file not found
    case -44:
        return kStatusWriteProtected; // volume write-protected
    case -45:
        return kStatusFileLocked; // file locked
    case -46:
        return kStatusVolumeLocked; // volume locked
    case -47:
        return kStatusFileBusy; // file busy
    case -49:
        return kStatusOpenElsewhere; // already open for writing
    case -50:
        return kStatusBadName; // parameter error
    case -51:
        return kStatusBadFileReference; // bad reference number
    case -54:
        return kStatusWriteProtected; // permission error
    case -5000:
        return kStatusAccessDenied; // access denied
    case -5025:
        return kStatusNameIsFolder;
    default:
        return kStatusSystemError; // end of file, position, memory, duplicate, off line, others
    }
}

void DisplayMessageBox(const char* pTitle, const char* pMessage)
{
    // Null pointers become empty strings before reaching ShowAlert, so callers may pass either as
    // null.
    ShowAlert(pTitle ? pTitle : "", pMessage ? pMessage : "");
}
