// The audio compression manager in the Windows stand-in: which conversions it opens,
// the size it answers for a block, header preparation, and conversions whose room is
// smaller than what a block gives.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "SoundFixtures.h"
#include "msacm.h"

namespace
{
// Only the channel count and the sample rate vary; the other fields stay the same for every
// source. The block size of 522 is also the size of the blocks the tests feed in, and cbSize
// announces the layer-3 fields that follow the wave format.
MPEGLAYER3WAVEFORMAT Mp3Format(WORD Channels = 1, DWORD Rate = 44100)
{
	MPEGLAYER3WAVEFORMAT Format = {};
	Format.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
	Format.wfx.nChannels = Channels;
	Format.wfx.nSamplesPerSec = Rate;
	Format.wfx.nAvgBytesPerSec = 16000;
	Format.wfx.nBlockAlign = 1;
	Format.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
	Format.wID = MPEGLAYER3_ID_MPEG;
	Format.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
	Format.nBlockSize = 522;
	Format.nFramesPerBlock = 1;
	Format.nCodecDelay = 1393;
	return Format;
}

WAVEFORMATEX PcmFormat(WORD Channels, DWORD Rate, WORD Bits)
{
	WAVEFORMATEX Format = {};
	Format.wFormatTag = WAVE_FORMAT_PCM;
	Format.nChannels = Channels;
	Format.nSamplesPerSec = Rate;
	// Bytes for one sample in all channels: 2 channels of 16 bits give 4. It is set before the
	// byte rate, which multiplies it by the sample rate: 44100 * 4 = 176400.
	Format.nBlockAlign = WORD(Channels * Bits / 8);
	Format.nAvgBytesPerSec = Rate * Format.nBlockAlign;
	Format.wBitsPerSample = Bits;
	return Format;
}

// Asks whether the conversion is possible without opening it, so there is no stream pointer to
// pass and nothing to close. The formats are taken by value, which lets callers pass temporaries
// while acmStreamOpen still gets addresses.
MMRESULT Query(MPEGLAYER3WAVEFORMAT Source, WAVEFORMATEX Destination)
{
	return acmStreamOpen(nullptr, nullptr, &Source.wfx, &Destination, nullptr, 0, 0, ACM_STREAMOPENF_QUERY);
}

// Converts Mp3 block by block with Room bytes of output a conversion; the whole output.
std::vector<BYTE> ConvertInBlocks(const SoundBytes& Mp3, DWORD Room)
{
	MPEGLAYER3WAVEFORMAT Source = Mp3Format();
	WAVEFORMATEX Destination = PcmFormat(1, 44100, 16);
	HACMSTREAM Stream = nullptr;
	EXPECT_EQ(acmStreamOpen(&Stream, nullptr, &Source.wfx, &Destination, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
	BYTE Block[522];
	// Only Out has Room bytes; All starts empty and grows by what each conversion gives.
	std::vector<BYTE> Out(Room), All;
	ACMSTREAMHEADER Header = {};
	Header.cbStruct = sizeof(Header);
	Header.pbSrc = Block;
	Header.cbSrcLength = sizeof(Block);
	Header.pbDst = Out.data();
	Header.cbDstLength = Room;
	// One header is prepared once and used for all the blocks. Block and Out must therefore keep
	// their addresses and lengths until it is unprepared; only the contents of Block change from
	// pass to pass.
	EXPECT_EQ(acmStreamPrepareHeader(Stream, &Header, 0), MMSYSERR_NOERROR);
	// A tail shorter than a block is not converted: 1100 bytes give two blocks and leave 56. Runs
	// over the same Mp3 leave out the same tail, so their outputs can be compared.
	for (size_t At = 0; At + sizeof(Block) <= Mp3.size(); At += sizeof(Block))
	{
		std::memcpy(Block, &Mp3[At], sizeof(Block));
		EXPECT_EQ(acmStreamConvert(Stream, &Header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
		// The source block is used up even when its samples do not all fit in Room. The stream
		// holds the remainder for the next conversion, so the loop can move on by a full block
		// each time.
		EXPECT_EQ(Header.cbSrcLengthUsed, sizeof(Block));
		EXPECT_LE(Header.cbDstLengthUsed, Room);
		EXPECT_EQ(Header.cbDstLengthUsed % 2, 0u) << "whole samples only";
		// Only the used part is appended, since the rest of Out may still hold samples from an
		// earlier pass.
		All.insert(All.end(), Out.begin(), Out.begin() + Header.cbDstLengthUsed);
	}
	// Unpreparing comes before closing, because a stream with a prepared header refuses to close.
	EXPECT_EQ(acmStreamUnprepareHeader(Stream, &Header, 0), MMSYSERR_NOERROR);
	EXPECT_EQ(acmStreamClose(Stream, 0), MMSYSERR_NOERROR);
	return All;
}
} // namespace

TEST(WindowsAcm, OpensLayer3ToPcmOfTheDocumentedFormatsOnly)
{
	struct Case
	{
		const char* Name;
		MPEGLAYER3WAVEFORMAT Source;
		WAVEFORMATEX Destination;
		MMRESULT Expected;
	};
	// The faulty formats start from a good one and change a single value, so a refusal can be
	// traced to that value.
	MPEGLAYER3WAVEFORMAT NoExtra = Mp3Format();
	NoExtra.wfx.cbSize = 0;
	MPEGLAYER3WAVEFORMAT NotMp3 = Mp3Format();
	NotMp3.wfx.wFormatTag = WAVE_FORMAT_PCM;
	MPEGLAYER3WAVEFORMAT OddRate = Mp3Format(1, 44000);
	WAVEFORMATEX WrongAlign = PcmFormat(2, 44100, 16);
	// Two channels of 16 bits need 4 bytes, so 2 contradicts the other fields.
	WrongAlign.nBlockAlign = 2;
	WAVEFORMATEX NotPcm = PcmFormat(1, 44100, 16);
	NotPcm.wFormatTag = 3;
	const Case Cases[] = {
	        {"mono 16 bits at the source rate", Mp3Format(), PcmFormat(1, 44100, 16), MMSYSERR_NOERROR},
	        {"stereo 8 bits", Mp3Format(2), PcmFormat(2, 44100, 8), MMSYSERR_NOERROR},
	        {"stereo to mono", Mp3Format(2), PcmFormat(1, 44100, 16), MMSYSERR_NOERROR},
	        {"resampled to 8 kHz", Mp3Format(), PcmFormat(1, 8000, 16), MMSYSERR_NOERROR},
	        {"resampled up to 48 kHz", Mp3Format(1, 22050), PcmFormat(2, 48000, 16), MMSYSERR_NOERROR},
	        {"24 bits", Mp3Format(), PcmFormat(1, 44100, 24), ACMERR_NOTPOSSIBLE},
	        {"32 bits", Mp3Format(), PcmFormat(1, 44100, 32), ACMERR_NOTPOSSIBLE},
	        {"three channels", Mp3Format(), PcmFormat(3, 44100, 16), ACMERR_NOTPOSSIBLE},
	        {"a rate that is no MPEG rate", Mp3Format(), PcmFormat(1, 44000, 16), ACMERR_NOTPOSSIBLE},
	        {"an inconsistent block align", Mp3Format(2), WrongAlign, ACMERR_NOTPOSSIBLE},
	        {"an output that is not PCM", Mp3Format(), NotPcm, ACMERR_NOTPOSSIBLE},
	        {"a source without its layer-3 bytes", NoExtra, PcmFormat(1, 44100, 16), ACMERR_NOTPOSSIBLE},
	        {"a source that is not layer 3", NotMp3, PcmFormat(1, 44100, 16), ACMERR_NOTPOSSIBLE},
	        {"a source rate that is no MPEG rate", OddRate, PcmFormat(1, 44100, 16), ACMERR_NOTPOSSIBLE},
	};
	for (const Case& Case : Cases)
		EXPECT_EQ(Query(Case.Source, Case.Destination), Case.Expected) << Case.Name;
	MPEGLAYER3WAVEFORMAT Source = Mp3Format();
	WAVEFORMATEX Destination = PcmFormat(1, 44100, 16);
	HACMSTREAM Stream = nullptr;
	// Without the query flag this would open a real stream. The asynchronous kind is refused and
	// Stream stays null, so there is nothing to close.
	EXPECT_EQ(acmStreamOpen(&Stream, nullptr, &Source.wfx, &Destination, nullptr, 0, 0, ACM_STREAMOPENF_ASYNC),
	        ACMERR_NOTPOSSIBLE);
	EXPECT_EQ(Stream, nullptr);
}

TEST(WindowsAcm, MetricAndSize)
{
	DWORD Largest = 0;
	EXPECT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &Largest), MMSYSERR_NOERROR);
	EXPECT_EQ(Largest, sizeof(MPEGLAYER3WAVEFORMAT));
	EXPECT_EQ(acmMetrics(nullptr, 1, &Largest), MMSYSERR_NOTSUPPORTED);

	MPEGLAYER3WAVEFORMAT Source = Mp3Format();
	WAVEFORMATEX Destination = PcmFormat(1, 44100, 16);
	HACMSTREAM Stream = nullptr;
	ASSERT_EQ(acmStreamOpen(&Stream, nullptr, &Source.wfx, &Destination, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
	// Filled by the source query below and used at the end of the test. The two refused calls in
	// between get the same variable, so the test relies on their leaving it alone.
	DWORD Size = 0;
	EXPECT_EQ(acmStreamSize(Stream, 522, &Size, ACM_STREAMSIZEF_SOURCE), MMSYSERR_NOERROR);
	EXPECT_EQ(acmStreamSize(Stream, 522, &Size, ACM_STREAMSIZEF_DESTINATION), MMSYSERR_NOTSUPPORTED);
	// The address of a local variable stands for a handle that was never opened; it must be
	// recognised as no stream.
	EXPECT_EQ(acmStreamSize((HACMSTREAM)&Size, 522, &Size, 0), MMSYSERR_INVALHANDLE);
	EXPECT_EQ(acmStreamClose(Stream, 0), MMSYSERR_NOERROR);

	// The smallest frames at 44.1 kHz, 32 kbit/s, finish five to a block: the size asked
	// for one block takes every one of them, so nothing is held back.
	ToneSpec Tone;
	Tone.BitRate = 32;
	const SoundBytes Mp3 = EncodeToneMp3(Tone);
	// Equal outputs show that Size was enough. A layer-3 frame at this rate has 1152 samples, 2304
	// bytes in 16-bit mono, so five frames need 11520 bytes. With less room the run would end with
	// samples still held and come out shorter than the one with 1 MiB.
	EXPECT_EQ(ConvertInBlocks(Mp3, Size), ConvertInBlocks(Mp3, 1 << 20));
}

TEST(WindowsAcm, HeadersArePreparedOnTheirStreamUntilItCloses)
{
	MPEGLAYER3WAVEFORMAT Source = Mp3Format();
	WAVEFORMATEX Destination = PcmFormat(1, 44100, 16);
	HACMSTREAM Stream = nullptr;
	ASSERT_EQ(acmStreamOpen(&Stream, nullptr, &Source.wfx, &Destination, nullptr, 0, 0, 0), MMSYSERR_NOERROR);
	BYTE Block[522] = {}, Out[4096];
	ACMSTREAMHEADER Header = {};
	Header.cbStruct = sizeof(Header) - 1;
	Header.pbSrc = Block;
	Header.cbSrcLength = sizeof(Block);
	Header.pbDst = Out;
	Header.cbDstLength = sizeof(Out);
	EXPECT_EQ(acmStreamPrepareHeader(Stream, &Header, 0), MMSYSERR_INVALPARAM) << "a header too short";
	Header.cbStruct = sizeof(Header) + sizeof(HACMSTREAM); // room after the header is allowed
	// The header is well formed by now but not yet prepared, so the refusal comes from its state
	// alone.
	EXPECT_EQ(acmStreamConvert(Stream, &Header, 0), ACMERR_UNPREPARED);
	ASSERT_EQ(acmStreamPrepareHeader(Stream, &Header, 0), MMSYSERR_NOERROR);
	EXPECT_TRUE(Header.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED);
	EXPECT_EQ(acmStreamConvert(Stream, &Header, ACM_STREAMCONVERTF_BLOCKALIGN), MMSYSERR_NOERROR);
	EXPECT_TRUE(Header.fdwStatus & ACMSTREAMHEADER_STATUSF_DONE);
	EXPECT_EQ(Header.cbDstLengthUsed, 0u) << "a block of zeros holds no frame";
	// The refused close leaves the stream open and usable, which the unprepare calls below depend
	// on.
	EXPECT_EQ(acmStreamClose(Stream, 0), ACMERR_BUSY) << "the header is still prepared";
	// The length must be the one the header was prepared with. The refusal leaves the header
	// prepared, so it can be unprepared once the length is put back.
	Header.cbDstLength = 16;
	EXPECT_EQ(acmStreamUnprepareHeader(Stream, &Header, 0), MMSYSERR_INVALPARAM) << "not as it was prepared";
	Header.cbDstLength = sizeof(Out);
	EXPECT_EQ(acmStreamUnprepareHeader(Stream, &Header, 0), MMSYSERR_NOERROR);
	EXPECT_EQ(acmStreamUnprepareHeader(Stream, &Header, 0), ACMERR_UNPREPARED);
	EXPECT_EQ(acmStreamClose(Stream, 0), MMSYSERR_NOERROR);
	EXPECT_EQ(acmStreamClose(Stream, 0), MMSYSERR_INVALHANDLE);
}

TEST(WindowsAcm, WhatTheRoomCannotTakeComesInTheNextConversion)
{
	ToneSpec Tone;
	Tone.Seconds = 1.0;
	const SoundBytes Mp3 = EncodeToneMp3(Tone);
	// The reference run: 65536 bytes of room for each block, against which the tight run is
	// compared.
	const std::vector<BYTE> Roomy = ConvertInBlocks(Mp3, 65536);
	const std::vector<BYTE> Tight = ConvertInBlocks(Mp3, 2400); // less than a block gives on average
	// One second of 16-bit mono at 44100 Hz is 88200 bytes; the limit leaves some slack for the
	// ends of the stream.
	EXPECT_GT(Roomy.size(), 80000u) << "nearly all of the second of samples";
	// The tight run falls behind by what it still holds at the end, and gives the same
	// samples up to there.
	ASSERT_LE(Tight.size(), Roomy.size());
	// Without a lower limit, an empty or very short Tight would pass the comparison below.
	EXPECT_GT(Tight.size(), Roomy.size() / 2);
	// This form of std::equal reads as many bytes from Roomy as Tight has, so the ASSERT on the
	// sizes has to come before it.
	EXPECT_TRUE(std::equal(Tight.begin(), Tight.end(), Roomy.begin()));
}
