// Status codes, the words shown for them, and the modal alert that shows them.
//
// Every operation reports an integer status, 0 for success. The alert table turns a code
// into a title and a message; codes without a row are shown as "Unknown Error: <code>".
// A few codes are silent (success, a cancel, and the statuses their callers report
// themselves). Alerts go through the platform's alert sink (platform/Alert.h): a modal
// dialog in the window application, stderr elsewhere. Titles and texts are UTF-8 and cut
// at 4096 bytes. The table is read-only; everything here runs on the host's one thread.
#pragma once

#include "foundation/Status.h"

#include <cstdint>
#include <string>

class CCodeException;

// One row of the alert table. A null title format means the generic error title.
struct AlertMessage {
    int32_t nCode;
    const char* pMessage;
    const char* pTitleFormat;
};

// The alert table in its stored order, ended by a row with code 0. The first row with a
// matching code wins.
extern const AlertMessage AlertMessages[];

// Fixed texts.
extern const char* const refErrorPreamble;      // generic error title
extern const char* const refFileErrorPreamble;  // file error title, "%s" = file name
extern const char* const refWarningPreamble;    // warning title
extern const char* const strSpotAudio;          // title of the spot failure
extern const char* const strFailedSpotProTools; // text of the spot failure
extern const char* const strProductTitle;       // the argument of every title format

// The row for nCode, or null.
const AlertMessage* FindAlertMessage(int nCode);

// The title and text that ReportStatusError(nCode) shows. Returns false, leaving both
// strings alone, for a silent code.
bool FormatStatusAlert(int nCode, std::string* pTitle, std::string* pText);

// The title and text that ReportStatusError(strFileName, nCode) shows; false when silent.
bool FormatFileStatusAlert(const std::string& strFileName, int nCode, std::string* pTitle,
                           std::string* pText);

// Shows the alert for nCode; nothing for success, kStatusCancelled, kStatusQuiet and
// kStatusSilent.
void ReportStatusError(int nCode);

// Shows the alert for a failure on the named file; nothing for success, kStatusCancelled
// and kStatusSilent.
void ReportStatusError(const std::string& strFileName, int nCode);

// Writes the message for nCode into *pText ("Unknown Error: <code>" without a row);
// kStatusCancelled and kStatusQuiet leave it unchanged.
void GetErrorExplination(int nCode, std::string* pText);

// The title ("Error") and text ("Exception: <description>") shown for a caught exception.
void FormatCCodeExceptionAlert(const CCodeException& exception, std::string* pTitle,
                               std::string* pText);

// Shows the description carried by a caught file-layer exception.
void ReportCCodeException(CCodeException& exception);

// Converts a classic file-system error number to a status code.
int OSToStatus(short nOSErr);

// Shows a modal alert and returns when it has been dismissed. Null strings show as empty.
void DisplayMessageBox(const char* pTitle, const char* pMessage);
