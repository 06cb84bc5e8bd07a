// What a reader learns from a file when it opens it: the format block of its one audio
// stream and its duration.
#pragma once

#include <cstddef>
#include <vector>

#include "windef.h"

struct MediaFormat
{
	std::vector<BYTE> FormatBlock; // a WAVEFORMATEX with its extra bytes
	ULONGLONG Duration = 0;        // 100-nanosecond units
};

// A RIFF/WAVE file: its format chunk, and the length of its data chunk at the format's
// average rate. False when the bytes are no WAVE file with a format chunk.
bool ProbeWave(const BYTE* Bytes, size_t Size, MediaFormat& Format);
// MPEG audio, scanned frame by frame. False when libmpg123 finds no frame.
bool ProbeMpeg(const BYTE* Bytes, size_t Size, MediaFormat& Format);
