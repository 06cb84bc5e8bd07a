// Arbitrary bytes as a sound file: decoded as an MP3 into a WAV image the way LoadSound
// asks for it, and read for a WAV duration. No input may crash, leak, or change the
// output unless the decode succeeds; a success gives a well-formed image.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "LinkedModule.h"
#include "Mp3Decoder.h"

extern "C" int LLVMFuzzerInitialize(int* ArgCount, char*** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	return 0;
}

static DWORD Little32(const BYTE* At)
{
	return DWORD(At[0]) | DWORD(At[1]) << 8 | DWORD(At[2]) << 16 | DWORD(At[3]) << 24;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > size_t(MaxWholeFileSize))
		return 0;
	GetWavDuration(Data, DWORD(Size));

	const ByteBuffer Before{'k', 'e', 'p', 't'};
	ByteBuffer Output = Before;
	const INT Result = DecodeMp3ToWav(Data, INT(Size), Output, 1, 44100, 16);
	if (Result < Mp3DecodeOk || Result > Mp3DecodeConvertFailed)
		std::abort();
	if (Result != Mp3DecodeOk)
	{
		if (Output != Before)
			std::abort();
		return 0;
	}
	if (Output.size() < WavHeaderBytes || std::memcmp(Output.data(), "RIFF", 4) != 0)
		std::abort();
	const DWORD D = Little32(&Output[42]);
	if (D % 2 || Output.size() != size_t(WavHeaderBytes) + D || Little32(&Output[4]) != WavHeaderBytes - 8 + D)
		std::abort();
	GetWavDuration(Output.data(), DWORD(Output.size()));
	return 0;
}
