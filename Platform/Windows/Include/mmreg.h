// Wave format records as the SDK lays them out: byte-packed, so that WAVEFORMATEX is the
// 18 bytes of a RIFF format chunk and MPEGLAYER3WAVEFORMAT 30 bytes on every build.
#pragma once

#include "mmsystem.h"

#define WAVE_FORMAT_PCM 0x0001
#define WAVE_FORMAT_MPEG 0x0050
#define WAVE_FORMAT_MPEGLAYER3 0x0055

#pragma pack(push, 1)
struct WAVEFORMATEX
{
	WORD wFormatTag;      // WAVE_FORMAT_*
	WORD nChannels;       // 1 mono, 2 stereo
	DWORD nSamplesPerSec; // sample frames per second
	DWORD nAvgBytesPerSec;
	WORD nBlockAlign;    // bytes of one sample frame (PCM), 1 for MPEG layer 3
	WORD wBitsPerSample; // bits of one sample, 0 for compressed formats
	WORD cbSize;         // bytes of format-specific data after this record
};

// The extra data of an MPEG layer-3 format.
#define MPEGLAYER3_WFX_EXTRA_BYTES 12
#define MPEGLAYER3_ID_UNKNOWN 0
#define MPEGLAYER3_ID_MPEG 1
#define MPEGLAYER3_ID_CONSTANTFRAMESIZE 2
#define MPEGLAYER3_FLAG_PADDING_ISO 0x00000000
#define MPEGLAYER3_FLAG_PADDING_ON 0x00000001
#define MPEGLAYER3_FLAG_PADDING_OFF 0x00000002

struct MPEGLAYER3WAVEFORMAT
{
	WAVEFORMATEX wfx;     // wFormatTag WAVE_FORMAT_MPEGLAYER3, cbSize MPEGLAYER3_WFX_EXTRA_BYTES
	WORD wID;             // MPEGLAYER3_ID_*
	DWORD fdwFlags;       // MPEGLAYER3_FLAG_PADDING_*
	WORD nBlockSize;      // bytes of one block of frames
	WORD nFramesPerBlock; // frames in that block
	WORD nCodecDelay;     // sample frames the decoder delays its output by
};
#pragma pack(pop)

typedef WAVEFORMATEX* LPWAVEFORMATEX;

static_assert(sizeof(WAVEFORMATEX) == 18, "WAVEFORMATEX is packed as the SDK packs it");
static_assert(sizeof(MPEGLAYER3WAVEFORMAT) == 30, "MPEGLAYER3WAVEFORMAT is packed as the SDK packs it");
