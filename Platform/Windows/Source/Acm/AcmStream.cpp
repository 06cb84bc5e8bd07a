// Conversion streams from MPEG layer 3 to PCM. Each stream is a libmpg123 decoder in feed
// mode: a conversion feeds the source bytes it takes and reads what the decoder then has,
// as far as the room allows; the rest waits in the decoder for the next conversion.
#include "msacm.h"

#include <mpg123.h>

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <vector>

#include "LastingStatic.h"
#include "StandInFaults.h"

namespace
{
const DWORD MpegRates[] = {8000, 11025, 12000, 16000, 22050, 24000, 32000, 44100, 48000};

bool IsMpegRate(DWORD Rate)
{
	return std::find(std::begin(MpegRates), std::end(MpegRates), Rate) != std::end(MpegRates);
}

// The frame sizes an MPEG layer-3 stream at a sample rate can have: MPEG-1 from 32 kHz
// up (1,152 samples a frame, 32 to 320 kbit/s), MPEG-2 and 2.5 below (576 samples, 8 to
// 160 kbit/s).
struct Layer3Frames
{
	DWORD SamplesPerFrame;
	DWORD MinBytes;
	DWORD MaxBytes;

	explicit Layer3Frames(DWORD Rate)
	{
		const bool bMpeg1 = Rate >= 32000;
		const DWORD BytesPerBit = bMpeg1 ? 144 : 72; // frame bytes = BytesPerBit * bit rate / rate
		SamplesPerFrame = bMpeg1 ? 1152 : 576;
		MinBytes = BytesPerBit * (bMpeg1 ? 32000 : 8000) / Rate;
		MaxBytes = BytesPerBit * (bMpeg1 ? 320000 : 160000) / Rate + 1; // + the padding byte
	}
};

struct PreparedHeader
{
	LPACMSTREAMHEADER Header;
	LPBYTE Source;
	DWORD SourceLength;
	LPBYTE Destination;
	DWORD DestinationLength;
};

class AcmStream
{
public:
	AcmStream(const MPEGLAYER3WAVEFORMAT& InSource, const WAVEFORMATEX& InDestination)
	    : Source(InSource), Destination(InDestination), Decoder(nullptr)
	{
	}
	~AcmStream()
	{
		if (Decoder)
			mpg123_delete(Decoder);
	}
	AcmStream(const AcmStream&) = delete;
	AcmStream& operator=(const AcmStream&) = delete;

	// A decoder that gives only the destination format, resampling and mixing as needed.
	bool StartDecoder()
	{
		static std::once_flag Initialised;
		std::call_once(Initialised, [] { mpg123_init(); });
		if (Decoder)
			mpg123_delete(Decoder);
		Decoder = mpg123_new(nullptr, nullptr);
		if (!Decoder)
			return false;
		const bool bMono = Destination.nChannels == 1;
		const int Encoding = Destination.wBitsPerSample == 8 ? MPG123_ENC_UNSIGNED_8 : MPG123_ENC_SIGNED_16;
		// A converter gives every sample of every frame, the coder's delays included, so
		// libmpg123's gapless trimming stays off; with it, some broken info frames make
		// the resampling decoder loop for ever.
		if (mpg123_param(Decoder, MPG123_ADD_FLAGS, MPG123_QUIET | (bMono ? MPG123_MONO_MIX : MPG123_FORCE_STEREO),
		            0) != MPG123_OK ||
		        mpg123_param(Decoder, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) != MPG123_OK ||
		        mpg123_format_none(Decoder) != MPG123_OK ||
		        mpg123_format(Decoder, long(Destination.nSamplesPerSec), bMono ? MPG123_MONO : MPG123_STEREO,
		                Encoding) != MPG123_OK ||
		        mpg123_open_feed(Decoder) != MPG123_OK)
		{
			mpg123_delete(Decoder);
			Decoder = nullptr;
			return false;
		}
		return true;
	}

	// The most output that Input source bytes can give in one conversion, with what an
	// unfinished frame of the conversions before left in the decoder.
	ULONGLONG MaxOutputBytes(DWORD Input) const
	{
		const Layer3Frames Frames(Source.wfx.nSamplesPerSec);
		const ULONGLONG FrameCount = (ULONGLONG(Input) + Frames.MaxBytes) / Frames.MinBytes + 1;
		// Resampling gives a frame's share of the new rate, and one sample of rounding.
		const ULONGLONG SamplesPerFrame =
		        (ULONGLONG(Frames.SamplesPerFrame) * Destination.nSamplesPerSec + Source.wfx.nSamplesPerSec - 1) /
		                Source.wfx.nSamplesPerSec +
		        1;
		return FrameCount * SamplesPerFrame * Destination.nBlockAlign;
	}

	MMRESULT Convert(LPACMSTREAMHEADER Header, DWORD Flags)
	{
		if ((Flags & ACM_STREAMCONVERTF_START) && !StartDecoder())
			return MMSYSERR_NOMEM;
		const DWORD Used = (Flags & ACM_STREAMCONVERTF_BLOCKALIGN)
		                           ? Header->cbSrcLength / Source.nBlockSize * Source.nBlockSize
		                           : Header->cbSrcLength;
		if (Used && mpg123_feed(Decoder, Header->pbSrc, Used) != MPG123_OK)
			return MMSYSERR_NOMEM;
		// Whole sample frames only, so that no sample is split between two conversions.
		const size_t Room = Header->cbDstLength / Destination.nBlockAlign * Destination.nBlockAlign;
		size_t Done = 0;
		while (Done < Room)
		{
			size_t Got = 0;
			const int Status = mpg123_read(Decoder, Header->pbDst + Done, Room - Done, &Got);
			Done += Got;
			if (Status == MPG123_NEED_MORE || Status == MPG123_DONE || (Status == MPG123_OK && Got == 0))
				break;
			if (Status != MPG123_OK && Status != MPG123_NEW_FORMAT)
				return MMSYSERR_ERROR;
		}
		Header->cbSrcLengthUsed = Used;
		Header->cbDstLengthUsed = DWORD(Done);
		Header->fdwStatus |= ACMSTREAMHEADER_STATUSF_DONE;
		return MMSYSERR_NOERROR;
	}

	PreparedHeader* FindPrepared(LPACMSTREAMHEADER Header)
	{
		for (PreparedHeader& Prepared : Headers)
			if (Prepared.Header == Header)
				return &Prepared;
		return nullptr;
	}

	MPEGLAYER3WAVEFORMAT Source;
	WAVEFORMATEX Destination;
	mpg123_handle* Decoder;
	std::vector<PreparedHeader> Headers;
};

// Every open stream, so that a value that is no stream is refused rather than followed.
struct StreamTable
{
	std::mutex Mutex;
	std::set<AcmStream*> Streams;
};

StreamTable& GetStreamTable()
{
	return LastingStatic<StreamTable>();
}

AcmStream* FindStream(HACMSTREAM Handle)
{
	StreamTable& Table = GetStreamTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	auto Found = Table.Streams.find((AcmStream*)Handle);
	return Found == Table.Streams.end() ? nullptr : *Found;
}

// Whether the manager can convert Source into Destination (see msacm.h).
bool CanConvert(const WAVEFORMATEX& Source, const WAVEFORMATEX& Destination)
{
	if (Source.wFormatTag != WAVE_FORMAT_MPEGLAYER3 || Source.cbSize < MPEGLAYER3_WFX_EXTRA_BYTES ||
	        Source.nChannels < 1 || Source.nChannels > 2 || !IsMpegRate(Source.nSamplesPerSec))
		return false;
	MPEGLAYER3WAVEFORMAT Mp3;
	std::memcpy(&Mp3, &Source, sizeof(Mp3));
	if (Mp3.nBlockSize == 0)
		return false;
	const DWORD BlockAlign = DWORD(Destination.nChannels) * Destination.wBitsPerSample / 8;
	return Destination.wFormatTag == WAVE_FORMAT_PCM && Destination.nChannels >= 1 && Destination.nChannels <= 2 &&
	       (Destination.wBitsPerSample == 8 || Destination.wBitsPerSample == 16) &&
	       IsMpegRate(Destination.nSamplesPerSec) && Destination.nBlockAlign == BlockAlign &&
	       Destination.nAvgBytesPerSec == BlockAlign * Destination.nSamplesPerSec;
}

// The largest format record the manager knows: MPEGLAYER3WAVEFORMAT.
const DWORD MaxFormatSize = sizeof(MPEGLAYER3WAVEFORMAT);
} // namespace

MMRESULT acmMetrics(HACMOBJ Object, UINT Metric, LPVOID Value)
{
	if (!Value)
		return MMSYSERR_INVALPARAM;
	if (StandInTakeFault(FAULT_AcmMetrics))
		return MMSYSERR_ERROR;
	if (Metric != ACM_METRIC_MAX_SIZE_FORMAT || Object)
		return MMSYSERR_NOTSUPPORTED;
	*(DWORD*)Value = MaxFormatSize;
	return MMSYSERR_NOERROR;
}

MMRESULT acmStreamOpen(LPHACMSTREAM Stream, HACMDRIVER Driver, LPWAVEFORMATEX Source, LPWAVEFORMATEX Destination,
        LPWAVEFILTER Filter, DWORD_PTR Callback, DWORD_PTR Instance, DWORD OpenFlags)
{
	const bool bQuery = (OpenFlags & ACM_STREAMOPENF_QUERY) != 0;
	if (Stream)
		*Stream = nullptr;
	if (!Source || !Destination || (!Stream && !bQuery))
		return MMSYSERR_INVALPARAM;
	if (OpenFlags & ~DWORD(ACM_STREAMOPENF_QUERY | ACM_STREAMOPENF_ASYNC | ACM_STREAMOPENF_NONREALTIME))
		return MMSYSERR_INVALFLAG;
	if (Driver)
		return MMSYSERR_INVALHANDLE; // no driver handle was ever given out
	if (StandInTakeFault(FAULT_AcmStreamOpen))
		return MMSYSERR_ERROR;
	// Conversions run when they are called: there is no asynchronous one, and no filter.
	if (Filter || (OpenFlags & ACM_STREAMOPENF_ASYNC) || !CanConvert(*Source, *Destination))
		return ACMERR_NOTPOSSIBLE;
	if (bQuery)
		return MMSYSERR_NOERROR;
	MPEGLAYER3WAVEFORMAT Mp3;
	std::memcpy(&Mp3, Source, sizeof(Mp3));
	AcmStream* Made = new (std::nothrow) AcmStream(Mp3, *Destination);
	if (!Made || !Made->StartDecoder())
	{
		delete Made;
		return MMSYSERR_NOMEM;
	}
	StreamTable& Table = GetStreamTable();
	try
	{
		std::lock_guard<std::mutex> Lock(Table.Mutex);
		Table.Streams.insert(Made);
	}
	catch (const std::bad_alloc&)
	{
		delete Made;
		return MMSYSERR_NOMEM;
	}
	*Stream = (HACMSTREAM)Made;
	return MMSYSERR_NOERROR;
}

MMRESULT acmStreamClose(HACMSTREAM Handle, DWORD CloseFlags)
{
	if (CloseFlags)
		return MMSYSERR_INVALFLAG;
	StreamTable& Table = GetStreamTable();
	std::lock_guard<std::mutex> Lock(Table.Mutex);
	auto Found = Table.Streams.find((AcmStream*)Handle);
	if (Found == Table.Streams.end())
		return MMSYSERR_INVALHANDLE;
	// Headers are unprepared before their stream closes.
	if (!(*Found)->Headers.empty())
		return ACMERR_BUSY;
	delete *Found;
	Table.Streams.erase(Found);
	return MMSYSERR_NOERROR;
}

MMRESULT acmStreamSize(HACMSTREAM Handle, DWORD Input, LPDWORD OutputBytes, DWORD SizeFlags)
{
	AcmStream* Stream = FindStream(Handle);
	if (!Stream)
		return MMSYSERR_INVALHANDLE;
	if (!OutputBytes)
		return MMSYSERR_INVALPARAM;
	if (SizeFlags & ~DWORD(ACM_STREAMSIZEF_DESTINATION))
		return MMSYSERR_INVALFLAG;
	if (SizeFlags & ACM_STREAMSIZEF_DESTINATION)
		return MMSYSERR_NOTSUPPORTED;
	if (StandInTakeFault(FAULT_AcmStreamSize))
		return MMSYSERR_ERROR;
	if (StandInTakeFault(FAULT_AcmStreamSizeZero))
	{
		*OutputBytes = 0;
		return MMSYSERR_NOERROR;
	}
	const ULONGLONG Bytes = Stream->MaxOutputBytes(Input);
	if (Bytes > 0xFFFFFFFF)
		return MMSYSERR_INVALPARAM;
	*OutputBytes = DWORD(Bytes);
	return MMSYSERR_NOERROR;
}

MMRESULT acmStreamPrepareHeader(HACMSTREAM Handle, LPACMSTREAMHEADER Header, DWORD PrepareFlags)
{
	AcmStream* Stream = FindStream(Handle);
	if (!Stream)
		return MMSYSERR_INVALHANDLE;
	if (PrepareFlags)
		return MMSYSERR_INVALFLAG;
	if (!Header || Header->cbStruct < sizeof(ACMSTREAMHEADER) || !Header->pbSrc || !Header->cbSrcLength ||
	        !Header->pbDst || !Header->cbDstLength)
		return MMSYSERR_INVALPARAM;
	if (Stream->FindPrepared(Header))
		return MMSYSERR_NOERROR;
	if (StandInTakeFault(FAULT_AcmStreamPrepareHeader))
		return MMSYSERR_NOMEM;
	try
	{
		Stream->Headers.push_back(
		        PreparedHeader{Header, Header->pbSrc, Header->cbSrcLength, Header->pbDst, Header->cbDstLength});
	}
	catch (const std::bad_alloc&)
	{
		return MMSYSERR_NOMEM;
	}
	Header->fdwStatus = (Header->fdwStatus & ~DWORD(ACMSTREAMHEADER_STATUSF_DONE)) | ACMSTREAMHEADER_STATUSF_PREPARED;
	return MMSYSERR_NOERROR;
}

MMRESULT acmStreamUnprepareHeader(HACMSTREAM Handle, LPACMSTREAMHEADER Header, DWORD UnprepareFlags)
{
	AcmStream* Stream = FindStream(Handle);
	if (!Stream)
		return MMSYSERR_INVALHANDLE;
	if (UnprepareFlags)
		return MMSYSERR_INVALFLAG;
	if (!Header)
		return MMSYSERR_INVALPARAM;
	PreparedHeader* Prepared = Stream->FindPrepared(Header);
	if (!Prepared)
		return ACMERR_UNPREPARED;
	if (Header->pbSrc != Prepared->Source || Header->cbSrcLength != Prepared->SourceLength ||
	        Header->pbDst != Prepared->Destination || Header->cbDstLength != Prepared->DestinationLength)
		return MMSYSERR_INVALPARAM;
	Stream->Headers.erase(Stream->Headers.begin() + (Prepared - Stream->Headers.data()));
	Header->fdwStatus &= ~DWORD(ACMSTREAMHEADER_STATUSF_PREPARED);
	return MMSYSERR_NOERROR;
}

MMRESULT acmStreamConvert(HACMSTREAM Handle, LPACMSTREAMHEADER Header, DWORD ConvertFlags)
{
	AcmStream* Stream = FindStream(Handle);
	if (!Stream)
		return MMSYSERR_INVALHANDLE;
	if (ConvertFlags & ~DWORD(ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_START | ACM_STREAMCONVERTF_END))
		return MMSYSERR_INVALFLAG;
	if (!Header)
		return MMSYSERR_INVALPARAM;
	const PreparedHeader* Prepared = Stream->FindPrepared(Header);
	if (!Prepared)
		return ACMERR_UNPREPARED;
	// The buffers are those prepared; the lengths may have shrunk since.
	if (Header->pbSrc != Prepared->Source || Header->cbSrcLength > Prepared->SourceLength ||
	        Header->pbDst != Prepared->Destination || Header->cbDstLength > Prepared->DestinationLength)
		return MMSYSERR_INVALPARAM;
	if (StandInTakeFault(FAULT_AcmStreamConvert))
		return MMSYSERR_ERROR;
	return Stream->Convert(Header, ConvertFlags);
}
