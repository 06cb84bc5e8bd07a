// The Windows Media synchronous reader in the Windows stand-in: what it reports of MP3
// files made by the tone writer and of WAV files, and what it refuses.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "SoundFixtures.h"
#include "objbase.h"
#include "wmsdk.h"

namespace
{
// An open reader over a copy of some bytes, with COM initialised for the test.
class ReaderTest : public testing::Test
{
protected:
	// CoInitialize returns S_FALSE when COM is initialised on the thread already, which counts as
	// success too and also needs its CoUninitialize.
	void SetUp() override { ASSERT_TRUE(SUCCEEDED(CoInitialize(nullptr))); }
	void TearDown() override
	{
		// The interfaces must go before COM is shut down. A test that releases them itself has to
		// set them to null, or they would be released twice.
		if (Reader)
			Reader->Release();
		if (Stream)
			Stream->Release();
		CoUninitialize();
	}

	// Overwrites Stream and Reader without releasing them, so both must be null or released before
	// it is called again.
	HRESULT Open(const SoundBytes& Bytes)
	{
		// A movable block has no fixed address; GlobalLock supplies one for the copy. Empty input
		// has nothing to copy and skips that step.
		HGLOBAL Block = GlobalAlloc(GMEM_MOVEABLE, Bytes.size());
		if (!Bytes.empty())
			std::memcpy(GlobalLock(Block), Bytes.data(), Bytes.size());
		GlobalUnlock(Block);
		// TRUE hands the block to the stream, which frees it with its last reference, so there is
		// no GlobalFree here.
		EXPECT_EQ(CreateStreamOnHGlobal(Block, TRUE, &Stream), S_OK);
		EXPECT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
		// The result goes back unchecked because some tests expect a refusal.
		return Reader->OpenStream(Stream);
	}

	double Seconds()
	{
		IWMHeaderInfo* Header = nullptr;
		EXPECT_EQ(Reader->QueryInterface(IID_IWMHeaderInfo, (void**)&Header), S_OK);
		WORD StreamNumber = 0;
		WMT_ATTR_DATATYPE Type;
		QWORD Duration = 0;
		// Holds the size of the buffer on the way in.
		WORD Length = sizeof(Duration);
		EXPECT_EQ(Header->GetAttributeByName(&StreamNumber, g_wszWMDuration, &Type, (BYTE*)&Duration, &Length), S_OK);
		EXPECT_EQ(Type, WMT_TYPE_QWORD);
		Header->Release();
		// The duration counts 100-nanosecond steps: 25000000 becomes 2.5 seconds.
		return Duration / 1e7;
	}

	// The first stream's media type with its format block.
	SoundBytes MediaType()
	{
		IWMProfile* Profile = nullptr;
		IWMStreamConfig* Config = nullptr;
		IWMMediaProps* Props = nullptr;
		EXPECT_EQ(Reader->QueryInterface(IID_IWMProfile, (void**)&Profile), S_OK);
		EXPECT_EQ(Profile->GetStream(0, &Config), S_OK);
		EXPECT_EQ(Config->QueryInterface(IID_IWMMediaProps, (void**)&Props), S_OK);
		DWORD Size = 0;
		// A null buffer asks only for the size, which covers the structure and the format block
		// behind it.
		EXPECT_EQ(Props->GetMediaType(nullptr, &Size), S_OK);
		SoundBytes Type(Size);
		// One byte too few must be refused, which shows that the reported size is the least that
		// works.
		DWORD Short = Size - 1;
		EXPECT_EQ(Props->GetMediaType((WM_MEDIA_TYPE*)Type.data(), &Short), ASF_E_BUFFERTOOSMALL);
		EXPECT_EQ(Props->GetMediaType((WM_MEDIA_TYPE*)Type.data(), &Size), S_OK);
		Props->Release();
		Config->Release();
		Profile->Release();
		return Type;
	}

	// Type must still be alive, since pbFormat points to the format block. Copying the bytes out
	// avoids relying on the block's alignment.
	static WAVEFORMATEX FormatOf(const SoundBytes& Type)
	{
		const WM_MEDIA_TYPE* Media = (const WM_MEDIA_TYPE*)Type.data();
		WAVEFORMATEX Format;
		std::memcpy(&Format, Media->pbFormat, sizeof(Format));
		return Format;
	}

	IStream* Stream = nullptr;
	IWMSyncReader* Reader = nullptr;
};
} // namespace

TEST_F(ReaderTest, Mp3FilesReportTheirLengthAndLayer3Format)
{
	struct Case
	{
		const char* Name;
		int Rate;
		int Channels;
		bool bVariable;
	};
	const Case Cases[] = {
	        {"mono, constant, 44.1 kHz", 44100, 1, false},
	        {"stereo, constant, 44.1 kHz", 44100, 2, false},
	        {"mono, variable, 22.05 kHz", 22050, 1, true},
	        {"stereo, variable, 44.1 kHz", 44100, 2, true},
	};
	for (const Case& Case : Cases)
	{
		ToneSpec Tone;
		Tone.SampleRate = Case.Rate;
		Tone.Channels = Case.Channels;
		Tone.bVariableBitRate = Case.bVariable;
		Tone.Seconds = 2.5;
		const SoundBytes Mp3 = EncodeToneMp3(Tone);
		ASSERT_EQ(Open(Mp3), S_OK) << Case.Name;
		// The encoder's delay and padding are not counted: the tone's own length.
		EXPECT_NEAR(Seconds(), Tone.Seconds, 0.001) << Case.Name;
		const SoundBytes Type = MediaType();
		const WM_MEDIA_TYPE* Media = (const WM_MEDIA_TYPE*)Type.data();
		EXPECT_EQ(Media->majortype, WMMEDIATYPE_Audio) << Case.Name;
		EXPECT_EQ(Media->subtype, WMMEDIASUBTYPE_MP3) << Case.Name;
		EXPECT_EQ(Media->formattype, WMFORMAT_WaveFormatEx) << Case.Name;
		// Fatal, so that the copy below never reads past a shorter format block.
		ASSERT_EQ(Media->cbFormat, sizeof(MPEGLAYER3WAVEFORMAT)) << Case.Name;
		MPEGLAYER3WAVEFORMAT Format;
		std::memcpy(&Format, Media->pbFormat, sizeof(Format));
		EXPECT_EQ(Format.wfx.wFormatTag, WAVE_FORMAT_MPEGLAYER3) << Case.Name;
		EXPECT_EQ(Format.wfx.nChannels, Case.Channels) << Case.Name;
		EXPECT_EQ(Format.wfx.nSamplesPerSec, DWORD(Case.Rate)) << Case.Name;
		EXPECT_EQ(Format.wfx.cbSize, MPEGLAYER3_WFX_EXTRA_BYTES) << Case.Name;
		EXPECT_EQ(Format.wID, MPEGLAYER3_ID_MPEG) << Case.Name;
		// With a variable rate the average is only known from the file's size over its length, so
		// it may be off by a tenth. With a constant rate it is exact: kilobits per second times
		// 1000 over 8, so 128 would give 16000.
		if (Case.bVariable)
			EXPECT_NEAR(Format.wfx.nAvgBytesPerSec, Mp3.size() / Tone.Seconds, Mp3.size() / Tone.Seconds * 0.1)
			        << Case.Name;
		else
			EXPECT_EQ(Format.wfx.nAvgBytesPerSec, DWORD(Tone.BitRate * 1000 / 8)) << Case.Name;
		// Open replaces both pointers on the next round, so this round's references are given back
		// here.
		Reader->Release();
		Stream->Release();
		Reader = nullptr;
		Stream = nullptr;
	}
}

TEST_F(ReaderTest, WaveFilesReportTheirOwnFormat)
{
	// A frame is 2 channels of 2 bytes, and 22050 frames a second make 88200 bytes. The fourth
	// argument comes to 44100, half of that, hence the 0.5 seconds expected.
	const SoundBytes Wav = MakeWavFile(2, 22050, 16, 22050 * 4 / 2, 10);
	ASSERT_EQ(Open(Wav), S_OK);
	EXPECT_DOUBLE_EQ(Seconds(), 0.5);
	const SoundBytes Type = MediaType();
	EXPECT_EQ(((const WM_MEDIA_TYPE*)Type.data())->subtype, WMMEDIASUBTYPE_PCM);
	const WAVEFORMATEX Format = FormatOf(Type);
	EXPECT_EQ(Format.wFormatTag, WAVE_FORMAT_PCM);
	EXPECT_EQ(Format.nChannels, 2);
	EXPECT_EQ(Format.nAvgBytesPerSec, 88200u);
	EXPECT_EQ(Format.cbSize, 0);
}

TEST_F(ReaderTest, RefusesWhatItDoesNotKnow)
{
	// Nothing at all, bytes without any known header, and a WAV header that ends before its first
	// chunk.
	for (const SoundBytes& Bytes :
	        {SoundBytes{}, SoundBytes(5000, 0x33), SoundBytes{'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'}})
	{
		EXPECT_EQ(Open(Bytes), NS_E_INVALID_INPUT_FORMAT) << Bytes.size() << " bytes";
		// A refused stream still leaves a reader and a stream behind, and both need releasing.
		Reader->Release();
		Stream->Release();
		Reader = nullptr;
		Stream = nullptr;
	}
}

TEST_F(ReaderTest, AttributesAndStreamsOfAnOpenFileOnly)
{
	// Made without a stream, so the duration query below has no file to answer from.
	ASSERT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), S_OK);
	IWMHeaderInfo* Header = nullptr;
	ASSERT_EQ(Reader->QueryInterface(IID_IWMHeaderInfo, (void**)&Header), S_OK);
	WORD StreamNumber = 0;
	WMT_ATTR_DATATYPE Type;
	QWORD Value = 0;
	WORD Length = sizeof(Value);
	EXPECT_EQ(Header->GetAttributeByName(&StreamNumber, g_wszWMDuration, &Type, (BYTE*)&Value, &Length),
	        NS_E_INVALID_REQUEST);
	Header->Release();
	Reader->Release();
	Reader = nullptr;

	ASSERT_EQ(Open(EncodeToneMp3(ToneSpec{})), S_OK);
	// The refusal must leave the first file open, as the queries that follow depend on it.
	EXPECT_EQ(Reader->OpenStream(Stream), NS_E_INVALID_REQUEST) << "open already";
	ASSERT_EQ(Reader->QueryInterface(IID_IWMHeaderInfo, (void**)&Header), S_OK);
	EXPECT_EQ(Header->GetAttributeByName(&StreamNumber, u"Title", &Type, (BYTE*)&Value, &Length), ASF_E_NOTFOUND);
	// The duration belongs to the file as a whole, which is stream number 0; asking stream 1 for
	// it finds nothing.
	StreamNumber = 1;
	EXPECT_EQ(
	        Header->GetAttributeByName(&StreamNumber, g_wszWMDuration, &Type, (BYTE*)&Value, &Length), ASF_E_NOTFOUND);
	StreamNumber = 0;
	// Four bytes cannot hold the 64-bit duration. The call fails but writes the size it needs, 8,
	// back to Length.
	Length = 4;
	EXPECT_EQ(Header->GetAttributeByName(&StreamNumber, g_wszWMDuration, &Type, (BYTE*)&Value, &Length),
	        ASF_E_BUFFERTOOSMALL);
	EXPECT_EQ(Length, 8);
	Header->Release();
	IWMProfile* Profile = nullptr;
	ASSERT_EQ(Reader->QueryInterface(IID_IWMProfile, (void**)&Profile), S_OK);
	DWORD Streams = 0;
	EXPECT_EQ(Profile->GetStreamCount(&Streams), S_OK);
	EXPECT_EQ(Streams, 1u);
	IWMStreamConfig* Config = nullptr;
	// Streams are counted from 0, so with one stream the index 1 is already out of range.
	EXPECT_EQ(Profile->GetStream(1, &Config), E_INVALIDARG);
	Profile->Release();
}

// Leaves out the fixture because its SetUp would initialise COM. It also relies on earlier tests
// on this thread having balanced their own initialisation.
TEST(WindowsMedia, ReaderNeedsComOnTheThread)
{
	IWMSyncReader* Reader = nullptr;
	EXPECT_EQ(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, &Reader), CO_E_NOTINITIALIZED);
	EXPECT_EQ(Reader, nullptr);
}
