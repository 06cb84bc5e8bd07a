// The MP3-to-WAV decoder: an MP3 file's bytes become, in memory, a complete RIFF/WAVE
// file of PCM samples that the engine's sound takes as if it had read a WAV file. The
// Windows Media reader gives the MP3's duration and stream format, the audio compression
// manager converts it in 522-byte blocks; both need the COM session of ComSession.h on
// the calling thread.
//
// The WAV image, all fields little-endian, D the sample bytes (always even):
//   0  "RIFF", 38 + D     12 "fmt ", 18     20 the PCM WAVEFORMATEX (18 bytes)
//   38 "data", D          46 the samples, then a 0 byte when the converter gave an odd count
#pragma once

#include "ModuleAllocator.h"
#include "ModuleLimits.h"

// Results of DecodeMp3ToWav.
enum EMp3DecodeResult : INT
{
	Mp3DecodeOk = 0,            // the output holds the WAV image
	Mp3DecodeNoMemory = 1,      // no global block for the input, it did not lock, or a work buffer was not had
	Mp3DecodeNoInterface = 2,   // the reader gave no header, profile or media-properties interface
	Mp3DecodeNotMp3 = 3,        // the first stream is not audio, or not MPEG layer 3
	Mp3DecodeNoReader = 4,      // the synchronous reader was not created
	Mp3DecodeNoStream = 5,      // the memory stream was not made, or the reader did not open it
	Mp3DecodeNoMediaInfo = 6,   // the duration, the first stream or its media type was not had, or the
	                            // duration gives a cap beyond the image's 32-bit sizes
	Mp3DecodeAcmFailed = 7,     // the format-size metric, the open, the block size or the header preparation
	Mp3DecodeNotPossible = 8,   // ACM cannot convert this MP3 format into the PCM format asked for
	Mp3DecodeConvertFailed = 9, // rewinding or reading the stream, or converting a block, failed
};

// Decodes Size bytes at Input into a WAV image of the PCM format given, in Output. Output
// may be the buffer that holds Input: the input is copied before anything is written, and
// Output changes only on success. The samples are capped at the reported duration rounded
// up, plus one second; a cap beyond MaxWavSampleBytes is refused. The converter takes the
// input in blocks of Mp3BlockBytes and leaves a last, shorter one. Returns an
// EMp3DecodeResult.
INT DecodeMp3ToWav(
        const BYTE* Input, INT Size, ByteBuffer& Output, WORD Channels, DWORD SampleRate, WORD BitsPerSample);

// The length in seconds of the samples of a WAV image: the size of the chunk that follows
// the format chunk over the average bytes per second. 0 for an image of 46 bytes or
// less, one whose next chunk lies past its end, or a rate of 0.
double GetWavDuration(const BYTE* Image, DWORD Size);
