// Pitch-period search (AMDF), waveform matching and zero-crossing counting for the
// edit-point search.
//
// This module holds one instance of the AMDF state (`am`), written only by set_AMDF
// (through InitLPFVars) and InitAMDF; it is used by one thread, one edit at a time.
// All signals are 32-bit integers on the 16-bit scale; lags and counts are in samples of
// the signal handed in (decimated samples for AMDF and TuneEdit).
#pragma once

// Sets the AMDF state for a rate R and decimation D: window W = (R/50)/D, smallest lag
// R/(300*D), lag step 1, largest lag W.
void set_AMDF(int nRate, int nDecimation);

// Stores a value that the AMDF does not use (kept for the set-up sequence).
void InitAMDF(unsigned nValue);

// Does nothing; part of the set-up sequence.
void InitTuneEdit(unsigned nValue);

// Window length W and the lag range of the current AMDF state (for callers and tests).
int GetAMDFWindow();
int GetAMDFMinLag();
int GetAMDFMaxLag();

// Average magnitude difference over the current lag range: d(lag) = sum over
// i = 0..W-1 of |x[i] - x[i + lag]|. Returns the lag of the smallest d (the first one on
// ties), or 0 when no lag is searched. *pSharpness = max(largest d, 1) / smallest d, or the
// largest d itself when the smallest is 0; large means a clear period. x must hold
// W + largest lag samples.
int AMDF(int nUnused, const int* x, float* pSharpness);

// sum over i = 0..n-1 of |x[i] - x[i + nLag]|; nLag may be negative.
int MagDif(const int* x, int nLag, int n);

// Rounds a jump J to a whole number of periods P: the multiple of P nearer to |J| (the
// larger on a tie), with J's sign, one period less when its magnitude exceeds nLimit.
// 0 when P is 0.
int nFindOptNumPeriodsInSamps(int nJump, int nLimit, int nPeriod);

// Refines a jump of nLag0 samples at index xi of x (n samples valid): searches lags
// within about +-range/2 of nLag0 for the best match of a window of nWindow samples
// centred on xi; the later lag wins ties. Returns nLag0 when the range is empty.
int TuneEdit(const int* x, int xi, int nLag0, int nRange, int nWindow, int n);

// Energy (sum of |x|) and zero-crossing count of n samples; 0 counts as positive.
void ZcrsEnergy(const int* x, unsigned n, int* pCrossings, double* pEnergy);
