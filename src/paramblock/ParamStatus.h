// Statuses returned by the parameter-block session operations and the colour-scheme files.
//
// These are the process layer's codes, named here because that layer sits above this one;
// they are to be folded into the one status header. 7534 has no row in the alert table yet;
// its text would be "The file is not a saved block of a kind this program reads."
#pragma once

// The user cancelled a load through the progress window (the process layer's
// kStatusCancelled; silent).
constexpr int kParamStatusCancelled = 2033;
// A file could not be written or read, or nothing could be produced to save (the process
// layer's kStatusSystemError).
constexpr int kParamStatusFileError = 2035;
// The data after an accepted header is not a well-formed block, or a loaded block is not a
// colour scheme: "Unsupported file structure."
constexpr int kParamStatusBadStructure = 7516;
// No accepted header begins the data, or the header or its name table is malformed.
constexpr int kParamStatusBadHeader = 7534;
