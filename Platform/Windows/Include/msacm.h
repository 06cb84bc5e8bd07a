// The audio compression manager (msacm32) in the Windows stand-in: conversion streams from
// MPEG layer 3 to PCM, decoded by libmpg123.
//
// A stream converts a WAVE_FORMAT_MPEGLAYER3 source (1 or 2 channels, an MPEG sample rate,
// cbSize at least MPEGLAYER3_WFX_EXTRA_BYTES, nBlockSize not 0) to WAVE_FORMAT_PCM with
// 1 or 2 channels, 8 (unsigned) or 16 (signed) bits, at any of the nine MPEG sample rates
// (8,000 to 48,000 Hz; another rate than the source's is resampled), with nBlockAlign and
// nAvgBytesPerSec as those give them. Every other pair of formats is ACMERR_NOTPOSSIBLE.
#pragma once

#include "mmreg.h"

DECLARE_HANDLE(HACMDRIVER);
DECLARE_HANDLE(HACMSTREAM);
DECLARE_HANDLE(HACMOBJ);
typedef HACMSTREAM* LPHACMSTREAM;

#define ACMERR_BASE 512
#define ACMERR_NOTPOSSIBLE (ACMERR_BASE + 0)
#define ACMERR_BUSY (ACMERR_BASE + 1)
#define ACMERR_UNPREPARED (ACMERR_BASE + 2)
#define ACMERR_CANCELED (ACMERR_BASE + 3)

// acmMetrics: the largest format record of any format the manager knows, in bytes.
#define ACM_METRIC_MAX_SIZE_FORMAT 50

// acmStreamOpen: with QUERY only whether the conversion is possible is answered.
#define ACM_STREAMOPENF_QUERY 0x00000001
#define ACM_STREAMOPENF_ASYNC 0x00000002
#define ACM_STREAMOPENF_NONREALTIME 0x00000004

// acmStreamSize: the given length is of the source; the answer is the most output it
// can give. Only source lengths are answered.
#define ACM_STREAMSIZEF_SOURCE 0x00000000
#define ACM_STREAMSIZEF_DESTINATION 0x00000001

// acmStreamConvert: BLOCKALIGN takes whole source blocks only (nBlockSize bytes each) and
// leaves the rest unused; START forgets what earlier conversions left in the stream. The
// decoder gives each frame out as soon as it is whole, so END has nothing left to flush.
#define ACM_STREAMCONVERTF_BLOCKALIGN 0x00000004
#define ACM_STREAMCONVERTF_START 0x00000010
#define ACM_STREAMCONVERTF_END 0x00000020

#define ACMSTREAMHEADER_STATUSF_DONE 0x00010000
#define ACMSTREAMHEADER_STATUSF_PREPARED 0x00020000
#define ACMSTREAMHEADER_STATUSF_INQUEUE 0x00100000

// Room the manager keeps for its own use in every header.
#if defined(__LP64__) || defined(_WIN64)
#define _DRVRESERVED 15
#else
#define _DRVRESERVED 10
#endif

struct ACMSTREAMHEADER
{
	DWORD cbStruct;        // at least sizeof(ACMSTREAMHEADER)
	DWORD fdwStatus;       // ACMSTREAMHEADER_STATUSF_*
	DWORD_PTR dwUser;      // the caller's
	LPBYTE pbSrc;          // source bytes
	DWORD cbSrcLength;     // bytes at pbSrc
	DWORD cbSrcLengthUsed; // bytes of them the last conversion took
	DWORD_PTR dwSrcUser;   // the caller's
	LPBYTE pbDst;          // room for the output
	DWORD cbDstLength;     // bytes of room
	DWORD cbDstLengthUsed; // bytes the last conversion wrote
	DWORD_PTR dwDstUser;   // the caller's
	DWORD dwReservedDriver[_DRVRESERVED];
};
typedef ACMSTREAMHEADER* LPACMSTREAMHEADER;

#if defined(__i386__)
static_assert(sizeof(ACMSTREAMHEADER) == 84, "ACMSTREAMHEADER has the SDK's size on x86");
#endif

struct WAVEFILTER; // filters are not offered: acmStreamOpen takes none
typedef WAVEFILTER* LPWAVEFILTER;

extern "C"
{
	MMRESULT WINAPI acmMetrics(HACMOBJ Object, UINT Metric, LPVOID Value);
	MMRESULT WINAPI acmStreamOpen(LPHACMSTREAM Stream, HACMDRIVER Driver, LPWAVEFORMATEX Source,
	        LPWAVEFORMATEX Destination, LPWAVEFILTER Filter, DWORD_PTR Callback, DWORD_PTR Instance, DWORD OpenFlags);
	MMRESULT WINAPI acmStreamClose(HACMSTREAM Stream, DWORD CloseFlags);
	MMRESULT WINAPI acmStreamSize(HACMSTREAM Stream, DWORD Input, LPDWORD OutputBytes, DWORD SizeFlags);
	// A header is prepared on one stream; its buffers and lengths must stay as they were
	// prepared until it is unprepared on that stream.
	MMRESULT WINAPI acmStreamPrepareHeader(HACMSTREAM Stream, LPACMSTREAMHEADER Header, DWORD PrepareFlags);
	MMRESULT WINAPI acmStreamUnprepareHeader(HACMSTREAM Stream, LPACMSTREAMHEADER Header, DWORD UnprepareFlags);
	// Converts cbSrcLength bytes at pbSrc into at most cbDstLength bytes at pbDst. What the
	// room cannot take stays in the stream and comes first in the next conversion.
	MMRESULT WINAPI acmStreamConvert(HACMSTREAM Stream, LPACMSTREAMHEADER Header, DWORD ConvertFlags);
}
