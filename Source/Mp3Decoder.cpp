// The MP3-to-WAV decoder on the Windows Media reader and the audio compression manager.
#include "Mp3Decoder.h"

#include <cmath>
#include <cstring>
#include <new>

#include "WindowsHolders.h"
#include "objbase.h"
#include "wmsdk.h"

namespace
{
// Releases one COM interface when it goes.
template <class T>
class InterfaceHolder
{
public:
	InterfaceHolder() : Interface(nullptr) {}
	~InterfaceHolder()
	{
		if (Interface)
			Interface->Release();
	}
	InterfaceHolder(const InterfaceHolder&) = delete;
	InterfaceHolder& operator=(const InterfaceHolder&) = delete;

	T* Get() const { return Interface; }
	T* operator->() const { return Interface; }
	T** GetAddress() { return &Interface; }
	void** GetVoidAddress() { return (void**)&Interface; }

private:
	T* Interface;
};

// Sizes a work buffer, zero-filled; false when the memory is not to be had.
bool AllocateZeroed(ByteBuffer& Buffer, size_t Bytes)
{
	try
	{
		Buffer.assign(Bytes, 0);
		return true;
	}
	catch (const std::bad_alloc&)
	{
		return false;
	}
}

void PutWord(BYTE* At, WORD Value)
{
	At[0] = BYTE(Value);
	At[1] = BYTE(Value >> 8);
}

void PutDword(BYTE* At, DWORD Value)
{
	PutWord(At, WORD(Value));
	PutWord(At + 2, WORD(Value >> 16));
}

DWORD GetDword(const BYTE* At)
{
	return DWORD(At[0]) | DWORD(At[1]) << 8 | DWORD(At[2]) << 16 | DWORD(At[3]) << 24;
}

// Offsets in the WAV image.
const size_t RiffSizeOffset = 4;
const size_t FormatChunkSizeOffset = 16;
const size_t FormatOffset = 20;
const size_t DataIdOffset = 38;
const size_t DataSizeOffset = 42;
const size_t AvgBytesPerSecOffset = 28;

void PutFormat(BYTE* At, const WAVEFORMATEX& Format)
{
	PutWord(At + 0, Format.wFormatTag);
	PutWord(At + 2, Format.nChannels);
	PutDword(At + 4, Format.nSamplesPerSec);
	PutDword(At + 8, Format.nAvgBytesPerSec);
	PutWord(At + 12, Format.nBlockAlign);
	PutWord(At + 14, Format.wBitsPerSample);
	PutWord(At + 16, Format.cbSize);
}

// The MP3 source format as ACM is given it: the reader's WAVEFORMATEX, then a layer-3
// block of 522 bytes, one frame a block.
const WORD Mp3FramesPerBlock = 1;
const WORD Mp3CodecDelay = 1393;

const double HundredNanosecondsPerSecond = 10000000.0;

// Steps 4 to 13 of a decode: the reader's view of the stream, its duration in seconds
// and the MP3 format. Every Windows Media object made here is released on return, in the
// reverse order of its making.
INT ReadStreamFormat(IStream* Mp3Stream, double& Seconds, MPEGLAYER3WAVEFORMAT& Mp3Format)
{
	InterfaceHolder<IWMSyncReader> SyncReader;
	if (FAILED(WMCreateSyncReader(nullptr, WMT_RIGHT_PLAYBACK, SyncReader.GetAddress())))
		return Mp3DecodeNoReader;
	if (FAILED(SyncReader->OpenStream(Mp3Stream)))
		return Mp3DecodeNoStream;

	InterfaceHolder<IWMHeaderInfo> HeaderInfo;
	if (FAILED(SyncReader->QueryInterface(IID_IWMHeaderInfo, HeaderInfo.GetVoidAddress())))
		return Mp3DecodeNoInterface;
	WORD StreamNumber = 0; // the file's own attributes
	WMT_ATTR_DATATYPE DataType;
	QWORD NanoDuration = 0;
	WORD Length = sizeof(NanoDuration);
	if (FAILED(HeaderInfo->GetAttributeByName(
	            &StreamNumber, g_wszWMDuration, &DataType, (BYTE*)&NanoDuration, &Length)))
		return Mp3DecodeNoMediaInfo;
	Seconds = double(NanoDuration) / HundredNanosecondsPerSecond;

	InterfaceHolder<IWMProfile> Profile;
	if (FAILED(SyncReader->QueryInterface(IID_IWMProfile, Profile.GetVoidAddress())))
		return Mp3DecodeNoInterface;
	InterfaceHolder<IWMStreamConfig> StreamConfig;
	if (FAILED(Profile->GetStream(0, StreamConfig.GetAddress())))
		return Mp3DecodeNoMediaInfo;
	InterfaceHolder<IWMMediaProps> MediaProperties;
	if (FAILED(StreamConfig->QueryInterface(IID_IWMMediaProps, MediaProperties.GetVoidAddress())))
		return Mp3DecodeNoInterface;

	DWORD MediaTypeSize = 0;
	if (FAILED(MediaProperties->GetMediaType(nullptr, &MediaTypeSize)))
		return Mp3DecodeNoMediaInfo;
	ByteBuffer MediaTypeBuf;
	if (!AllocateZeroed(MediaTypeBuf, MediaTypeSize))
		return Mp3DecodeNoMemory;
	if (FAILED(MediaProperties->GetMediaType((WM_MEDIA_TYPE*)MediaTypeBuf.data(), &MediaTypeSize)) ||
	        MediaTypeBuf.size() < sizeof(WM_MEDIA_TYPE))
		return Mp3DecodeNoMediaInfo;
	WM_MEDIA_TYPE MediaType;
	std::memcpy(&MediaType, MediaTypeBuf.data(), sizeof(MediaType));
	if (MediaType.majortype != WMMEDIATYPE_Audio)
		return Mp3DecodeNotMp3;
	// The format block is read only where it lies inside the buffer the reader filled.
	const BYTE* Begin = MediaTypeBuf.data();
	const BYTE* End = Begin + MediaTypeBuf.size();
	const BYTE* Block = MediaType.pbFormat;
	if (!Block || Block < Begin || Block > End || MediaType.cbFormat > size_t(End - Block))
		return Mp3DecodeNoMediaInfo;
	WAVEFORMATEX Format;
	if (MediaType.cbFormat < sizeof(Format))
		return Mp3DecodeNotMp3;
	std::memcpy(&Format, Block, sizeof(Format));
	if (Format.wFormatTag != WAVE_FORMAT_MPEGLAYER3)
		return Mp3DecodeNotMp3;

	Mp3Format.wfx = Format;
	Mp3Format.wID = MPEGLAYER3_ID_MPEG;
	Mp3Format.fdwFlags = MPEGLAYER3_FLAG_PADDING_OFF;
	Mp3Format.nBlockSize = WORD(Mp3BlockBytes);
	Mp3Format.nFramesPerBlock = Mp3FramesPerBlock;
	Mp3Format.nCodecDelay = Mp3CodecDelay;
	return Mp3DecodeOk;
}

// The sample bytes a decode may give: the duration rounded up, one second more, at the
// output's rate, truncated to a whole count. False when that is beyond the image's sizes.
bool ComputeSampleCap(double Seconds, DWORD BytesPerSecond, DWORD& Cap)
{
	const double Bytes = (std::ceil(Seconds) + 1.0) * double(BytesPerSecond);
	if (!(Bytes <= double(MaxWavSampleBytes)))
		return false;
	Cap = DWORD(Bytes);
	return true;
}
} // namespace

INT DecodeMp3ToWav(const BYTE* Input, INT Size, ByteBuffer& Output, WORD Channels, DWORD SampleRate, WORD BitsPerSample)
{
	WAVEFORMATEX PcmFormat;
	PcmFormat.wFormatTag = WAVE_FORMAT_PCM;
	PcmFormat.nChannels = Channels;
	PcmFormat.nSamplesPerSec = SampleRate;
	PcmFormat.nAvgBytesPerSec = DWORD(Channels) * BitsPerSample / 8 * SampleRate;
	PcmFormat.nBlockAlign = WORD(DWORD(Channels) * BitsPerSample / 8);
	PcmFormat.wBitsPerSample = BitsPerSample;
	PcmFormat.cbSize = 0;

	// The input goes into a global block first, so that Output may be the input's buffer.
	GlobalMemoryHolder Mp3Mem;
	void* Locked = Size >= 0 && Mp3Mem.Alloc(SIZE_T(Size)) ? GlobalLock(Mp3Mem.Get()) : nullptr;
	if (!Locked)
		return Mp3DecodeNoMemory;
	if (Size > 0)
		std::memcpy(Locked, Input, size_t(Size));
	GlobalUnlock(Mp3Mem.Get());

	InterfaceHolder<IStream> Mp3Stream;
	if (FAILED(CreateStreamOnHGlobal(Mp3Mem.Get(), FALSE, Mp3Stream.GetAddress())))
		return Mp3DecodeNoStream;

	double Seconds = 0.0;
	MPEGLAYER3WAVEFORMAT Mp3Format;
	const INT FormatResult = ReadStreamFormat(Mp3Stream.Get(), Seconds, Mp3Format);
	if (FormatResult != Mp3DecodeOk)
		return FormatResult;

	DWORD MaxFormatSize = 0;
	if (acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &MaxFormatSize) != MMSYSERR_NOERROR)
		return Mp3DecodeAcmFailed;

	DWORD MaxBytes = 0;
	if (!ComputeSampleCap(Seconds, PcmFormat.nAvgBytesPerSec, MaxBytes))
		return Mp3DecodeNoMediaInfo;
	// Sized once, with room for the pad byte: the conversion never grows it.
	ByteBuffer WavBuf;
	if (!AllocateZeroed(WavBuf, size_t(WavHeaderBytes) + MaxBytes + (MaxBytes & 1)))
		return Mp3DecodeNoMemory;

	AcmStreamHolder AcmMp3Stream;
	const MMRESULT Opened =
	        acmStreamOpen(AcmMp3Stream.GetAddress(), nullptr, &Mp3Format.wfx, &PcmFormat, nullptr, 0, 0, 0);
	if (Opened == ACMERR_NOTPOSSIBLE)
		return Mp3DecodeNotPossible;
	if (Opened != MMSYSERR_NOERROR)
		return Mp3DecodeAcmFailed;

	DWORD RawBufSize = 0;
	if (acmStreamSize(AcmMp3Stream.Get(), Mp3BlockBytes, &RawBufSize, ACM_STREAMSIZEF_SOURCE) != MMSYSERR_NOERROR ||
	        RawBufSize == 0)
		return Mp3DecodeAcmFailed;
	ByteBuffer RawBuf;
	if (!AllocateZeroed(RawBuf, RawBufSize))
		return Mp3DecodeNoMemory;

	BYTE BlockBuffer[Mp3BlockBytes];
	AcmStreamHeader StreamHead;
	StreamHead.header.cbStruct = AcmStreamHeaderSize;
	StreamHead.header.pbSrc = BlockBuffer;
	StreamHead.header.cbSrcLength = Mp3BlockBytes;
	StreamHead.header.pbDst = RawBuf.data();
	StreamHead.header.cbDstLength = RawBufSize;
	if (acmStreamPrepareHeader(AcmMp3Stream.Get(), &StreamHead.header, 0) != MMSYSERR_NOERROR)
		return Mp3DecodeAcmFailed;
	StreamHead.stream = AcmMp3Stream.Get();

	// ACM is fed the input from its first byte, whatever comes before the first frame.
	LARGE_INTEGER Start;
	Start.QuadPart = 0;
	if (FAILED(Mp3Stream->Seek(Start, STREAM_SEEK_SET, nullptr)))
		return Mp3DecodeConvertFailed;

	BYTE* Wav = WavBuf.data();
	std::memcpy(Wav + DataIdOffset, "data", 4);
	DWORD D = 0;
	while (D < MaxBytes)
	{
		ULONG Count = 0;
		if (FAILED(Mp3Stream->Read(BlockBuffer, Mp3BlockBytes, &Count)))
			return Mp3DecodeConvertFailed;
		if (Count != Mp3BlockBytes)
			break;
		if (acmStreamConvert(AcmMp3Stream.Get(), &StreamHead.header, ACM_STREAMCONVERTF_BLOCKALIGN) != MMSYSERR_NOERROR)
			return Mp3DecodeConvertFailed;
		DWORD Converted = StreamHead.header.cbDstLengthUsed;
		if (Converted > RawBufSize)
			Converted = RawBufSize;
		const DWORD Copied = Converted < MaxBytes - D ? Converted : MaxBytes - D;
		std::memcpy(Wav + WavHeaderBytes + D, RawBuf.data(), Copied);
		D += Copied;
	}
	// The pad byte is the 0 that is already there.
	if (D & 1)
		D++;

	std::memcpy(Wav, "RIFF", 4);
	PutDword(Wav + RiffSizeOffset, WavHeaderBytes - 8 + D);
	std::memcpy(Wav + 8, "WAVE", 4);
	std::memcpy(Wav + 12, "fmt ", 4);
	PutDword(Wav + FormatChunkSizeOffset, sizeof(WAVEFORMATEX));
	PutFormat(Wav + FormatOffset, PcmFormat);
	PutDword(Wav + DataSizeOffset, D);
	WavBuf.resize(size_t(WavHeaderBytes) + D);
	Output.swap(WavBuf);
	return Mp3DecodeOk;
}

double GetWavDuration(const BYTE* Image, DWORD Size)
{
	if (Size <= WavHeaderBytes)
		return 0.0;
	// The chunk after the format chunk; its size field must lie inside the image.
	const QWORD NextChunk = FormatOffset + QWORD(GetDword(Image + FormatChunkSizeOffset));
	if (!(NextChunk + 8 < Size))
		return 0.0;
	const DWORD BytesPerSecond = GetDword(Image + AvgBytesPerSecOffset);
	if (BytesPerSecond == 0)
		return 0.0;
	return double(GetDword(Image + NextChunk + 4)) / double(BytesPerSecond);
}
