// Integer sample scales. Read delivers samples on the scale of the file's container
// (8-bit samples as -128..127, 16-bit as -32768..32767, 24-bit and float files on the
// 24-bit scale, 32-bit integers as stored); a file written with another sample size
// expects its own scale. These move samples between the two.
#pragma once

class CAudioFile;

// The scale, in bits, on which Read delivers the samples of an open file: 24 for float
// files, else the container's bits (a format that declares 12 significant bits in 16
// still delivers 16-bit values).
int GetReadScaleBits(const CAudioFile& file);

// Moves nCount samples from the nFromBits scale to the nToBits scale (16 to 24 multiplies
// by 256) and holds values beyond the target scale at its limits, since a file stores only
// the low bits of each value and an unheld peak (a float past full scale) would wrap round
// to the opposite sign.
void RescaleSamples(int* pSamples, int nCount, int nFromBits, int nToBits);
