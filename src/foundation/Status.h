// Every status code the system reports, by name.
//
// Operations return an integer status, 0 for success; the first non-zero status of a
// sequence is the one kept. The values are fixed: they are shown to users ("Unknown
// Error: <code>" for a code without a text), written into reports and matched by peers, so
// a value never changes meaning. The texts shown for them are in platform/UsrError.cpp,
// keyed by these names.
#pragma once

enum Status {
    kStatusOk = 0,

    // The oldest code, which keeps its text.
    kStatusBufferLock = 2, // a buffer could not be locked in memory; shown as not enough memory

    // Path and edit set-up.
    kStatusUnsupportedEditRate = 117, // the editor has no low-pass table for the sample rate
    kStatusPathRead = 120,            // the path has no entries, or an entry cannot be read
    kStatusEditNoPath = 121,          // an edit along a path was asked for without a path

    // The system's own codes.
    kStatusNoMemory = 2031,        // not enough memory
    kStatusNotOffered = 2032,      // the audio file does not offer the operation
    kStatusCancelled = 2033,       // the user cancelled through the progress window; silent
    kStatusNothingToAlign = 2034,  // a filter file holds no frames, or a selection is out of range
    kStatusSystemError = 2035,     // a file or system error without a code of its own
    kStatusQuiet = 2036,           // silent for the code-only report
    kStatusCannotOpenInput = 2040, // an input file of an engine cannot be opened
    kStatusSilent = 2042,          // never shown

    // Requests the controller cannot carry out.
    kStatusBadArguments = 2611,    // the alternative aligner was called with bad arguments
    kStatusDubNotLoaded = 2613,    // "The Dub audio file has not been loaded"
    kStatusGuideNotLoaded = 2614,  // "The Guide audio file has not been loaded"
    kStatusNoEditOption = 2616,    // no editing option chosen
    kStatusNoAudioSelected = 2716, // the host's region is not a usable span of samples

    // Filter and path files.
    kStatusDataCannotOpen = 2710,  // the file cannot be opened or created
    kStatusDataReadFailed = 2712,  // reading failed, or the header is short or wrong
    kStatusDataWriteFailed = 2713, // writing failed, or the file is not open for writing

    // Filter design parameters.
    kStatusFilterBadOrder = 2730,    // order outside 1..16
    kStatusFilterBadBands = 2731,    // band count outside 1..4
    kStatusFilterBadLowEdge = 2732,  // low edge below 1 Hz or above half the rate
    kStatusFilterBadHighEdge = 2733, // high edge below 1 Hz or above half the rate

    // The aligners.
    kStatusBadFilterFiles = 2801,      // filter files empty, without bands or of different bands
    kStatusDubTooShortForStart = 2803, // too few Dub frames to look for the start of its signal
    kStatusNoDubStart = 2804,          // "Cannot find start of dub signal."
    kStatusNoGuideFloor = 2806,        // the Guide's level histogram has no floor
    kStatusNoDubFloor = 2807,          // the Dub's level histogram has no floor
    kStatusNoGuideUpper = 2808,        // the Guide's level histogram has no upper level
    kStatusNoDubUpper = 2809,          // the Dub's level histogram has no upper level
    kStatusNegativeLevel = 2810,       // a negative level in a filter buffer
    kStatusPathReachedEnd = 2813,      // the path ran past the last Dub frame
    kStatusNoPath = 2815,              // "No path found through synch points."
    kStatusPoolExhausted = 2816,       // the alternative aligner's node pool is used up

    // The alternative aligner's internal errors.
    kStatusOrvoBookkeeping = 2905, // the alternative aligner lost track of its nodes
    kStatusOrvoBadArgument = 2906, // a negative frame count
    kStatusOrvoWrongState = 2907,  // called outside the initialised, reset and finished states
    kStatusOrvoWindow = 2908,      // a window edge past the last Dub frame
    kStatusOrvoTooLong = 2909,     // more nodes on the way back than the path can hold
    kStatusOrvoNoBestNode = 2910,  // no best node where the path must go on
    kStatusOrvoNotRooted = 2911,   // a chain that does not end at the root
    kStatusOrvoNoSegment = 2912,   // a settled stretch of path could not be found

    // Selections and warnings.
    kStatusGuideTooLong = 2914,   // the Guide selection is longer than 120 s
    kStatusDubTooLong = 2915,     // the Dub selection is longer than 120 s
    kStatusLeadInWarning = 2916,  // the Aligned Dub may start too early; the path is complete
    kStatusGuideTooShort = 2917,  // the Guide selection is not longer than 0.25 s
    kStatusDubTooShort = 2918,    // the Dub selection is not longer than 0.25 s
    kStatusAlignerFailure = 2920, // any other failure of the alternative aligner

    // The file layer.
    kStatusFileUnknown = 3002,     // a file exception without a code of its own
    kStatusNotWave = 3004,         // not a RIFF "WAVE" file, or no "fmt " chunk
    kStatusFileRead = 3005,        // a read failed or came back short
    kStatusFileWrite = 3006,       // a write failed or was accepted short
    kStatusFileOpen = 3008,        // the file cannot be opened
    kStatusFileDelete = 3009,      // the file cannot be closed or deleted
    kStatusFilePosition = 3010,    // a position or length cannot be set or read
    kStatusUnsupportedWave = 3012, // no "data" chunk, or a format that cannot be read
    kStatusFileClosed = 3015,      // the file was used after it was closed
    kStatusTooManyFades = 3016,    // a third fade on one audio file
    kStatusNotRegularFile = 3017,  // a folder, a device or a pipe where a file should be

    // The workstation's file-system errors.
    kStatusNoVolume = 4000,
    kStatusIOError = 4001,
    kStatusBadName = 4002,
    kStatusFileNotFound = 4003,
    kStatusWriteProtected = 4004,
    kStatusFileLocked = 4005,
    kStatusVolumeLocked = 4006,
    kStatusFileBusy = 4007,
    kStatusNoFolder = 4008,
    kStatusAccessDenied = 4009,
    kStatusFileNotOpen = 4010,
    kStatusBadFileReference = 4011,
    kStatusTooManyFiles = 4012,
    kStatusOpenElsewhere = 4013,
    kStatusFolderFull = 4014,
    kStatusDiskFull = 4015,
    kStatusNameIsFolder = 4016,
    kStatusCannotMakeFolder = 4020, // a folder cannot be made
    kStatusUnsupportedSampleLength = 4102,

    kStatusNotAnalysed = 5200, // alignment asked for before both signals are analysed

    // The host's outputs.
    kStatusOutputExists = 6101,    // an output would replace a file without being told to
    kStatusOutputIsInput = 6102,   // an output would replace one of the inputs
    kStatusOutputNotAFile = 6103,  // an output's name is taken by a folder or a device
    kStatusOutputNameClash = 6104, // two takes of one batch would write the same output
    kStatusTooManyChannels = 6105, // the Dub has channels the editor does not write

    // Codes of the wider product family, with texts of their own.
    kStatusNoScenes = 7500,
    kStatusNoLines = 7501,
    kStatusBadSongCode = 7502,
    kStatusNoOutputPath = 7503,
    kStatusOutputPathMissing = 7504,
    kStatusLeftBackingEmpty = 7505,
    kStatusRightBackingEmpty = 7506,
    kStatusGuideTrackEmpty = 7507,
    kStatusLeadTrackEmpty = 7508,
    kStatusRateNot44k = 7509,
    kStatusNoRoomToSplit = 7510,
    kStatusNoTextToSplit = 7511,
    kStatusObsoleteStructure = 7515,
    kStatusUnsupportedStructure = 7516,
    kStatusSpotFailed = 7520, // the result could not be placed on the host's timeline
    kStatusEmptyPlayback = 7525,
    kStatusRegionIsOutput = 7526,
    kStatusSessionEmptyForProcess = 7527,
    kStatusNoTracksToExport = 7529,
    kStatusSessionEmptyForExport = 7530,
    kStatusNoAudioToExport = 7531,
    kStatusUnknownAudioFormat = 7532,
    kStatusUnknownBlockHeader = 7534 // no accepted header begins a saved block or session
};

// The code's name ("kStatusFileOpen") and what it means in plain words, for every code
// above; null for a code the system never reports.
const char* StatusName(int nCode);
const char* StatusMeaning(int nCode);
