// Status codes of the file layer that have no row in the alert table yet. They are kept here,
// apart, until they join the one status header; until then an alert shows them as codes
// without a row, and the exception's description carries the words.
#pragma once

// The path names something that is not a regular file (a FIFO, a device, a socket): reading
// it could block for ever or never end, so it is refused before any byte is read.
constexpr int kStatusNotRegularFile = 3016;
