// The MP3-to-WAV decoder: the WAV image it builds, the cap from the reported duration,
// the blocks it converts, the samples against the tone they came from, every result code
// with the output left alone, and the WAV duration reader. Faults of the Windows stand-in
// reach the codes that a working platform never gives.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <thread>

#include "ComSession.h"
#include "MallocFront.h"
#include "Mp3Decoder.h"
#include "SoundFixtures.h"
#include "StandInFaults.h"
#include "objbase.h"

namespace
{
// Pairs the code a decode returned with whatever its output held afterwards, so that a failure
// case can check both the reason and that the output was left alone.
struct DecodeOutcome
{
	INT Result;
	SoundBytes Image;
};

class Mp3DecoderTest : public testing::Test
{
protected:
	void TearDown() override { StandInClearFaults(); }

	static DecodeOutcome Decode(const SoundBytes& Input, WORD Channels = 1, DWORD Rate = 44100, WORD Bits = 16)
	{
		// The three marker bytes stand for a caller's earlier content. A failed decode must hand
		// back exactly 1, 2, 3, and a successful one must replace them rather than append to them.
		ByteBuffer Output{1, 2, 3};
		const INT Result = DecodeMp3ToWav(Input.data(), INT(Input.size()), Output, Channels, Rate, Bits);
		return {Result, SoundBytes(Output.begin(), Output.end())};
	}

	// Encoded on the first call and shared by the tests after it. Callers get a reference to the
	// one copy, so a test that needs other bytes has to build its own from it.
	static const SoundBytes& MonoTone()
	{
		static const SoundBytes Mp3 = EncodeToneMp3(ToneSpec{});
		return Mp3;
	}
};

// Durations are counted in units of 100 nanoseconds. Multiplying before dividing keeps fractions
// whole: 23 * 10,000,000 / 10 is 23,000,000 units, or 2.3 seconds.
const ULONGLONG HundredNanoseconds = 10000000;
} // namespace

TEST_F(Mp3DecoderTest, BuildsThePcmWaveImage)
{
	const DecodeOutcome Out = Decode(MonoTone());
	ASSERT_EQ(Out.Result, Mp3DecodeOk);
	// The RIFF header takes 12 bytes and the format chunk 8 + 18, so the data chunk starts at 38,
	// its size field at 42 and the samples at 46.
	const uint32_t D = ReadLittle32(&Out.Image[42]);
	ASSERT_EQ(Out.Image.size(), 46 + size_t(D));
	EXPECT_EQ(D % 2, 0u);
	SoundBytes Expected = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 18, 0, 0, 0, 1,
	        0,                   // PCM
	        1, 0,                // one channel
	        0x44, 0xAC, 0, 0,    // 44,100 Hz
	        0x88, 0x58, 0x01, 0, // 88,200 bytes a second
	        2, 0,                // block align
	        16, 0,               // bits
	        0, 0,                // no extra bytes
	        'd', 'a', 't', 'a', 0, 0, 0, 0};
	// The RIFF size leaves out its own tag and size field: 46 + D - 8 = 38 + D.
	const uint32_t RiffSize = 38 + D;
	std::memcpy(&Expected[4], &RiffSize, 4);
	std::memcpy(&Expected[42], &D, 4);
	EXPECT_EQ(SoundBytes(Out.Image.begin(), Out.Image.begin() + 46), Expected);
	// A second of tone, within a frame of either side.
	EXPECT_NEAR(double(D), 88200.0, 2 * 1152 * 2.0);
}

// MP3 is lossy, so the samples are not compared one by one. Length, frequency and level are
// measured instead, which still catches swapped channels, a wrong rate or wrong scaling.
TEST_F(Mp3DecoderTest, SamplesFollowTheTone)
{
	struct Case
	{
		const char* Name;
		ToneSpec Tone;
		WORD Channels;
		DWORD Rate;
		WORD Bits;
	};
	// Frequency and amplitude keep the ToneSpec defaults; the checks below read them back from the
	// same spec, so a changed default needs no change here.
	const auto Spec = [](int Rate, int Channels, bool bVariable)
	{
		ToneSpec Tone;
		Tone.SampleRate = Rate;
		Tone.Channels = Channels;
		Tone.bVariableBitRate = bVariable;
		Tone.Seconds = 2.0;
		return Tone;
	};
	const Case Cases[] = {
	        {"mono, constant bit rate, 44.1 kHz", Spec(44100, 1, false), 1, 44100, 16},
	        {"stereo, variable bit rate, 44.1 kHz", Spec(44100, 2, true), 2, 44100, 16},
	        {"mono, variable bit rate, 22.05 kHz, to 8 bits", Spec(22050, 1, true), 1, 22050, 8},
	        {"stereo, constant bit rate, 22.05 kHz, resampled", Spec(22050, 2, false), 2, 44100, 16},
	        {"mono to stereo", Spec(44100, 1, false), 2, 44100, 16},
	};
	for (const Case& Case : Cases)
	{
		const DecodeOutcome Out = Decode(EncodeToneMp3(Case.Tone), Case.Channels, Case.Rate, Case.Bits);
		ASSERT_EQ(Out.Result, Mp3DecodeOk) << Case.Name;
		// Channels, rate and bits stand at 22, 24 and 34. The 18-byte format chunk adds its extra
		// field after them, so these offsets are those of a 44-byte header too.
		EXPECT_EQ(ReadLittle16(&Out.Image[22]), Case.Channels) << Case.Name;
		EXPECT_EQ(ReadLittle32(&Out.Image[24]), Case.Rate) << Case.Name;
		EXPECT_EQ(ReadLittle16(&Out.Image[34]), Case.Bits) << Case.Name;
		const std::vector<double> Left = ChannelSamples(Out.Image, 0);
		// At 44,100 Hz, 0.06 seconds is 2,646 samples, a little more than two frames of 1,152,
		// which leaves room for the codec's padding at either end.
		EXPECT_NEAR(double(Left.size()) / Case.Rate, Case.Tone.Seconds, 0.06) << Case.Name;
		EXPECT_NEAR(ToneFrequency(Left, Case.Rate), Case.Tone.Frequency, 5.0) << Case.Name;
		// The level of a sine is its root mean square, the amplitude over the square root of 2.
		EXPECT_NEAR(ToneLevel(Left), Case.Tone.Amplitude / std::sqrt(2.0), 0.05) << Case.Name;
		if (Case.Channels == 2)
		{
			// A stereo tone's right channel is an octave up; a mono one is on both sides.
			const double Right = Case.Tone.Channels == 2 ? 2 * Case.Tone.Frequency : Case.Tone.Frequency;
			// The tolerance is twice that of the left channel because the frequency may be twice
			// as high.
			EXPECT_NEAR(ToneFrequency(ChannelSamples(Out.Image, 1), Case.Rate), Right, 10.0) << Case.Name;
		}
	}
}

// The cap is the duration rounded up to whole seconds, plus one more. A duration that is already
// whole gains only the extra second: 1 becomes 2 seconds, or 176,400 bytes.
TEST_F(Mp3DecoderTest, ReportedDurationCapsTheSamples)
{
	struct Case
	{
		const char* Name;
		ULONGLONG Duration;
		WORD Bits;
		DWORD Rate;
		uint32_t ExpectedBytes;
		// The pad byte counts in both size fields: 3 * 11,025 = 33,075 sample bytes are stored as
		// 33,076.
		bool bPadded;
	};
	const Case Cases[] = {
	        // (3 + 1) seconds at 88,200 bytes a second, however long the data is.
	        {"2.3 s at 16 bits", 23 * HundredNanoseconds / 10, 16, 44100, 352800, false},
	        // (2 + 1) seconds at 11,025 bytes a second is odd: a 0 byte follows.
	        {"1.5 s at 8 bits, an odd count", 15 * HundredNanoseconds / 10, 8, 11025, 33076, true},
	        {"a whole second is not rounded up", 1 * HundredNanoseconds, 16, 44100, 176400, false},
	};
	// Six seconds of tone is longer than the largest cap in the table, 4 seconds, so the cap and
	// not the end of the data decides each size.
	ToneSpec Long;
	Long.Seconds = 6.0;
	const SoundBytes Mp3 = EncodeToneMp3(Long);
	for (const Case& Case : Cases)
	{
		StandInOverrideDuration(Case.Duration);
		const DecodeOutcome Out = Decode(Mp3, 1, Case.Rate, Case.Bits);
		ASSERT_EQ(Out.Result, Mp3DecodeOk) << Case.Name;
		EXPECT_EQ(ReadLittle32(&Out.Image[42]), Case.ExpectedBytes) << Case.Name;
		EXPECT_EQ(ReadLittle32(&Out.Image[4]), 38 + Case.ExpectedBytes) << Case.Name;
		ASSERT_EQ(Out.Image.size(), 46 + size_t(Case.ExpectedBytes)) << Case.Name;
		if (Case.bPadded)
		{
			// Unsigned 8-bit samples have their silence at 128, so a 0 here is the pad byte and
			// not a quiet sample.
			EXPECT_EQ(Out.Image.back(), 0) << Case.Name;
		}
	}
}

TEST_F(Mp3DecoderTest, LastPartialBlockIsNotConverted)
{
	const SoundBytes& Mp3 = MonoTone();
	const size_t Blocks = 20;
	// Cut copies up to 21 blocks from the start of the tone; a shorter tone would make it read
	// past the end.
	ASSERT_GT(Mp3.size(), (Blocks + 1) * Mp3BlockBytes);
	const auto Cut = [&](size_t Bytes)
	{
		return Decode(SoundBytes(Mp3.begin(), Mp3.begin() + Bytes));
	};
	// 20 blocks and 1 byte, and 21 blocks less 1 byte, both hold 20 whole blocks and must give the
	// same image. Exactly 21 blocks must give a longer one.
	const DecodeOutcome OneOver = Cut(Blocks * Mp3BlockBytes + 1);
	const DecodeOutcome AllButOne = Cut((Blocks + 1) * Mp3BlockBytes - 1);
	const DecodeOutcome Whole = Cut((Blocks + 1) * Mp3BlockBytes);
	ASSERT_EQ(OneOver.Result, Mp3DecodeOk);
	ASSERT_EQ(AllButOne.Result, Mp3DecodeOk);
	ASSERT_EQ(Whole.Result, Mp3DecodeOk);
	EXPECT_EQ(OneOver.Image, AllButOne.Image) << "the bytes after the last whole block are not converted";
	EXPECT_GT(Whole.Image.size(), AllButOne.Image.size()) << "a whole block is";
}

// The input pointer lies inside the output's own storage, so the decoder may not resize or write
// the output while it still reads the input.
TEST_F(Mp3DecoderTest, InputAndOutputMayShareTheBuffer)
{
	const SoundBytes& Mp3 = MonoTone();
	ByteBuffer Buffer(Mp3.begin(), Mp3.end());
	ASSERT_EQ(DecodeMp3ToWav(Buffer.data(), INT(Buffer.size()), Buffer, 1, 44100, 16), Mp3DecodeOk);
	EXPECT_EQ(std::memcmp(Buffer.data(), "RIFF", 4), 0);
	EXPECT_EQ(Buffer.size(), 46 + size_t(ReadLittle32(&Buffer[42])));

	ByteBuffer Kept(Mp3.begin(), Mp3.end());
	// Three conversions pass and the fourth fails, when samples have already been produced. The
	// untouched buffer shows that they are held elsewhere until the whole decode has succeeded.
	StandInArmFault(FAULT_AcmStreamConvert, 3);
	ASSERT_EQ(DecodeMp3ToWav(Kept.data(), INT(Kept.size()), Kept, 1, 44100, 16), Mp3DecodeConvertFailed);
	EXPECT_EQ(Kept, ByteBuffer(Mp3.begin(), Mp3.end()));
}

TEST_F(Mp3DecoderTest, EveryFailureHasItsCodeAndLeavesTheOutput)
{
	struct Case
	{
		const char* Name;
		// Runs just before the case's decode, so that building the table arms nothing.
		std::function<void()> Arrange;
		SoundBytes Input;
		INT Expected;
		WORD Bits;
		DWORD Rate;
	};
	// Returns an action that arms the fault later. Skip lets that many calls through first: the
	// media type is asked for twice, so 0 fails the size query and 1 the fetch of the type itself.
	// The inner lambda copies both values because it outlives this call.
	const auto Fault = [](EStandInFault Which, UINT Skip = 0)
	{
		return [=]
		{
			StandInArmFault(Which, Skip);
		};
	};
	// For the cases whose input or output format is enough to cause the failure.
	const auto Nothing = [] {
	};
	const SoundBytes& Mp3 = MonoTone();
	const SoundBytes Wav = MakeWavFile(1, 44100, 16, 8820);
	const SoundBytes Noise(4000, 0xA5);
	// The long-duration case works out as 24,351 * 88,200 = 2,147,758,200 bytes, just over the
	// 2,147,483,648 that a signed size cannot reach.
	const Case Cases[] = {
	        {"no global block", Fault(FAULT_GlobalAlloc), Mp3, Mp3DecodeNoMemory, 16, 44100},
	        {"the block does not lock", Fault(FAULT_GlobalLock), Mp3, Mp3DecodeNoMemory, 16, 44100},
	        {"no header interface", Fault(FAULT_WMQueryHeaderInfo), Mp3, Mp3DecodeNoInterface, 16, 44100},
	        {"no profile interface", Fault(FAULT_WMQueryProfile), Mp3, Mp3DecodeNoInterface, 16, 44100},
	        {"no media-properties interface", Fault(FAULT_WMQueryMediaProps), Mp3, Mp3DecodeNoInterface, 16, 44100},
	        {"the first stream is video", Fault(FAULT_WMStreamIsVideo), Mp3, Mp3DecodeNotMp3, 16, 44100},
	        {"a PCM WAV file", Nothing, Wav, Mp3DecodeNotMp3, 16, 44100},
	        {"no reader", Fault(FAULT_WMCreateSyncReader), Mp3, Mp3DecodeNoReader, 16, 44100},
	        {"no memory stream", Fault(FAULT_CreateStreamOnHGlobal), Mp3, Mp3DecodeNoStream, 16, 44100},
	        {"the reader does not open", Fault(FAULT_WMOpenStream), Mp3, Mp3DecodeNoStream, 16, 44100},
	        {"bytes of no known file", Nothing, Noise, Mp3DecodeNoStream, 16, 44100},
	        {"no bytes at all", Nothing, {}, Mp3DecodeNoStream, 16, 44100},
	        {"no duration", Fault(FAULT_WMGetAttributeByName), Mp3, Mp3DecodeNoMediaInfo, 16, 44100},
	        {"no first stream", Fault(FAULT_WMGetStream), Mp3, Mp3DecodeNoMediaInfo, 16, 44100},
	        {"no media type size", Fault(FAULT_WMGetMediaType), Mp3, Mp3DecodeNoMediaInfo, 16, 44100},
	        {"no media type", Fault(FAULT_WMGetMediaType, 1), Mp3, Mp3DecodeNoMediaInfo, 16, 44100},
	        // (24,350 + 1) s at 88,200 bytes a second passes 2^31 bytes.
	        {"a cap beyond a signed 32-bit size", [] { StandInOverrideDuration(24350 * HundredNanoseconds); }, Mp3,
	                Mp3DecodeNoMediaInfo, 16, 44100},
	        {"no format metric", Fault(FAULT_AcmMetrics), Mp3, Mp3DecodeAcmFailed, 16, 44100},
	        {"the conversion does not open", Fault(FAULT_AcmStreamOpen), Mp3, Mp3DecodeAcmFailed, 16, 44100},
	        {"no block size", Fault(FAULT_AcmStreamSize), Mp3, Mp3DecodeAcmFailed, 16, 44100},
	        {"a block size of 0", Fault(FAULT_AcmStreamSizeZero), Mp3, Mp3DecodeAcmFailed, 16, 44100},
	        {"the header is not prepared", Fault(FAULT_AcmStreamPrepareHeader), Mp3, Mp3DecodeAcmFailed, 16, 44100},
	        {"24-bit output", Nothing, Mp3, Mp3DecodeNotPossible, 24, 44100},
	        {"an output rate that is no MPEG rate", Nothing, Mp3, Mp3DecodeNotPossible, 16, 44000},
	        {"the stream does not rewind", Fault(FAULT_StreamSeek, 1), Mp3, Mp3DecodeConvertFailed, 16, 44100},
	        {"the stream does not read", Fault(FAULT_StreamRead, 1), Mp3, Mp3DecodeConvertFailed, 16, 44100},
	        {"a block does not convert", Fault(FAULT_AcmStreamConvert), Mp3, Mp3DecodeConvertFailed, 16, 44100},
	};
	for (const Case& Case : Cases)
	{
		Case.Arrange();
		const DecodeOutcome Out = Decode(Case.Input, 1, Case.Rate, Case.Bits);
		// Clears the fault before the checks, so that one the decode never reached cannot fail the
		// next case instead.
		StandInClearFaults();
		EXPECT_EQ(Out.Result, Case.Expected) << Case.Name;
		EXPECT_EQ(Out.Image, (SoundBytes{1, 2, 3})) << Case.Name;
	}
}

TEST_F(Mp3DecoderTest, ImageThatCannotBeAllocatedIsRefused)
{
	StandInOverrideDuration(1 * HundredNanoseconds);
	// The image of a 1-second duration: 46 header bytes and (1 + 1) seconds of samples.
	DecodeOutcome Out;
	{
		// Only a request for exactly 176,446 bytes is refused, so the decode gets through its
		// other allocations and fails at the image. The inner scope ends the refusal before the
		// results are checked.
		RefusingMalloc Refusing([](DWORD Count, const TCHAR*) { return Count == 46 + 176400; });
		Out = Decode(MonoTone());
	}
	EXPECT_EQ(Out.Result, Mp3DecodeNoMemory);
	EXPECT_EQ(Out.Image, (SoundBytes{1, 2, 3}));
}

// COM is initialised for each thread separately. The new thread never does so, and the decode
// there reports that it has no reader.
TEST_F(Mp3DecoderTest, NeedsComOnTheCallingThread)
{
	INT Result = -1;
	// The join comes before Result is read; the starting -1 would show a thread that stored
	// nothing.
	std::thread([&] { Result = Decode(MonoTone()).Result; }).join();
	EXPECT_EQ(Result, Mp3DecodeNoReader);
}

TEST(WavDuration, ReadsTheChunkAfterTheFormatChunk)
{
	struct Case
	{
		const char* Name;
		SoundBytes Image;
		double Expected;
	};
	// 44 header bytes and 400 data bytes at 8,000 bytes a second.
	const SoundBytes Base = MakeWavFile(1, 8000, 8, 400);
	// Patches one 32-bit field of a copy of Base: offset 28 holds the bytes a second, offset 16
	// the size of the format chunk.
	const auto With = [&](size_t Offset, uint32_t Value)
	{
		SoundBytes Image = Base;
		std::memcpy(&Image[Offset], &Value, 4);
		return Image;
	};
	const uint32_t Size = uint32_t(Base.size());
	// With 444 bytes, a format size of 416 puts the next chunk at 436 and the end of its size
	// field at 444, which is refused. 415 moves that end to 443, and the value at 439 is used.
	// 0xFFFFFFF0 + 20 wraps to 4, which would look like a valid offset if the sum were not
	// checked.
	const Case Cases[] = {
	        {"a standard file: data size over bytes a second", MakeWavFile(2, 22050, 16, 88200), 1.0},
	        {"another chunk first: its size", MakeWavFile(1, 8000, 8, 400, 4000), 0.5},
	        {"46 bytes", SoundBytes(46, 0x10), 0.0},
	        {"no bytes a second", With(28, 0), 0.0},
	        // The format chunk's size puts the next chunk at 20 + size; its size field must
	        // end before the image does.
	        {"the next size field ends with the image", With(16, Size - 28), 0.0},
	        {"the next size field ends a byte before it", With(16, Size - 29), ReadLittle32(&Base[Size - 5]) / 8000.0},
	        {"a format size that wraps 32 bits", With(16, 0xFFFFFFF0u), 0.0},
	};
	for (const Case& Case : Cases)
		EXPECT_DOUBLE_EQ(GetWavDuration(Case.Image.data(), DWORD(Case.Image.size())), Case.Expected) << Case.Name;
}

TEST(ComSessionTest, InitialisesOnceAndCountsAnAlreadyRunningComAsSuccess)
{
	// The module's start-up initialised COM on this thread already.
	ComSession Session;
	ASSERT_TRUE(Session.Initialize());
	EXPECT_TRUE(Session.IsInitialised());
	// The fault is armed between the two calls: had the second one asked COM, it would have failed
	// and used the fault up.
	StandInArmFault(FAULT_CoInitialize, 0);
	EXPECT_TRUE(Session.Initialize()) << "a second call does not ask COM again";
	ComSession Failing;
	EXPECT_FALSE(Failing.Initialize()) << "the armed fault was still there for the next caller";
	EXPECT_FALSE(Failing.IsInitialised());
	// There is no fixture here to clear the fault, so the test does it.
	StandInClearFaults();
}
