// What the process controller holds so far, as the view shows it.
//
// Values 0..3 are a bit set (1 = Guide analysed, 2 = Dub analysed); the order matters:
// code compares with less than psAligned and at least psEdited.
#pragma once

enum ProcessState {
    psNone = 0,     // neither signal analysed
    psGuide = 1,    // only the Guide filter file holds frames
    psDub = 2,      // only the Dub filter file holds frames
    psFiltered = 3, // both hold frames; no valid path
    psAligned = 4,  // the path matches the current selections
    psEdited = 5    // the Aligned files have been written from that path
};
