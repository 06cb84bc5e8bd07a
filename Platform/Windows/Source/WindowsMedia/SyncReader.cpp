// The synchronous reader: it takes in a whole file from its stream at OpenStream and then
// answers for its attributes and its one stream.
#include "wmsdk.h"

#include <cstring>
#include <new>
#include <string_view>
#include <vector>

#include "ComObject.h"
#include "MediaProbe.h"
#include "StandInFaults.h"
#include "objbase.h"

namespace
{
// The bytes a reader takes in; larger streams are refused.
const ULONGLONG MaxStreamBytes = 0xFFFFFFFF;

// The first subtype field of an audio subtype GUID is the format tag.
GUID AudioSubtype(WORD FormatTag)
{
	// Audio subtypes differ only in Data1, so the PCM one supplies the remaining fields.
	GUID Subtype = WMMEDIASUBTYPE_PCM;
	Subtype.Data1 = FormatTag;
	return Subtype;
}

class StreamConfig final : public ComObject<StreamConfig, IWMStreamConfig, IWMMediaProps>
{
public:
	// The format is copied, so the configuration stays usable after its reader is closed or opens
	// another file.
	StreamConfig(const MediaFormat& InFormat, bool bInVideo) : Format(InFormat), bVideo(bInVideo) {}

	void* FindInterface(REFIID Iid)
	{
		if (Iid == IID_IUnknown || Iid == IID_IWMStreamConfig)
			return static_cast<IWMStreamConfig*>(this);
		// The fault is tested after the identifier matches, so queries for other interfaces do not
		// use up its countdown.
		if (Iid == IID_IWMMediaProps && !StandInTakeFault(FAULT_WMQueryMediaProps))
			return static_cast<IWMMediaProps*>(this);
		return nullptr;
	}

	HRESULT STDMETHODCALLTYPE GetStreamType(GUID* StreamType) override { return GetType(StreamType); }
	HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD* StreamNumber) override
	{
		if (!StreamNumber)
			return E_POINTER;
		*StreamNumber = 1;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE GetType(GUID* Type) override
	{
		if (!Type)
			return E_POINTER;
		*Type = bVideo ? WMMEDIATYPE_Video : WMMEDIATYPE_Audio;
		return S_OK;
	}

	// Meant to be called twice: a null Type only asks for the size, and the second call passes a
	// buffer of at least that size. Bytes carries the capacity in and the needed size out.
	HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* Type, DWORD* Bytes) override
	{
		if (!Bytes)
			return E_POINTER;
		if (StandInTakeFault(FAULT_WMGetMediaType))
			return E_FAIL;
		// A video stream carries no wave format.
		const DWORD FormatBytes = bVideo ? 0 : DWORD(Format.FormatBlock.size());
		// The structure and its format block share one buffer, so a plain 18-byte WAVEFORMATEX
		// adds 18 to the size of the structure.
		const DWORD Needed = DWORD(sizeof(WM_MEDIA_TYPE)) + FormatBytes;
		if (!Type)
		{
			*Bytes = Needed;
			return S_OK;
		}
		if (*Bytes < Needed)
		{
			*Bytes = Needed;
			return ASF_E_BUFFERTOOSMALL;
		}
		// For video the cleared fields stand: no format bytes and a null format pointer.
		std::memset(Type, 0, sizeof(*Type));
		if (bVideo)
			Type->majortype = WMMEDIATYPE_Video;
		else
		{
			WAVEFORMATEX Wfx;
			// Both probes build a block of at least this size, so the copy stays within it.
			std::memcpy(&Wfx, Format.FormatBlock.data(), sizeof(Wfx));
			Type->majortype = WMMEDIATYPE_Audio;
			Type->subtype = AudioSubtype(Wfx.wFormatTag);
			Type->bFixedSizeSamples = TRUE;
			Type->lSampleSize = Wfx.nBlockAlign;
			Type->formattype = WMFORMAT_WaveFormatEx;
			Type->cbFormat = FormatBytes;
			// The format follows the structure in the caller's buffer, so the pointer lasts as
			// long as that buffer and is not freed separately.
			Type->pbFormat = (BYTE*)(Type + 1);
			std::memcpy(Type->pbFormat, Format.FormatBlock.data(), FormatBytes);
		}
		*Bytes = Needed;
		return S_OK;
	}

private:
	MediaFormat Format;
	bool bVideo;
};

class SyncReader final : public ComObject<SyncReader, IWMSyncReader, IWMHeaderInfo, IWMProfile>
{
public:
	SyncReader() {}
	// Close merely returns an error when nothing is open, which is harmless to ignore here.
	~SyncReader() { Close(); }
	SyncReader(const SyncReader&) = delete;
	SyncReader& operator=(const SyncReader&) = delete;

	void* FindInterface(REFIID Iid)
	{
		if (Iid == IID_IUnknown || Iid == IID_IWMSyncReader)
			return static_cast<IWMSyncReader*>(this);
		if (Iid == IID_IWMHeaderInfo && !StandInTakeFault(FAULT_WMQueryHeaderInfo))
			return static_cast<IWMHeaderInfo*>(this);
		if (Iid == IID_IWMProfile && !StandInTakeFault(FAULT_WMQueryProfile))
			return static_cast<IWMProfile*>(this);
		return nullptr;
	}

	HRESULT STDMETHODCALLTYPE Close() override
	{
		if (!Stream)
			return NS_E_INVALID_REQUEST;
		Stream->Release();
		Stream = nullptr;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE OpenStream(IStream* InStream) override
	{
		if (!InStream)
			return E_INVALIDARG;
		// One file at a time: an open reader must be closed before it takes another stream.
		if (Stream)
			return NS_E_INVALID_REQUEST;
		if (StandInTakeFault(FAULT_WMOpenStream))
			return E_FAIL;
		STATSTG Stat;
		HRESULT Result = InStream->Stat(&Stat, STATFLAG_NONAME);
		if (FAILED(Result))
			return Result;
		// The limit also lets the size fit the ULONG count passed to Read below.
		if (Stat.cbSize.QuadPart > MaxStreamBytes)
			return NS_E_INVALID_INPUT_FORMAT;
		std::vector<BYTE> Bytes;
		try
		{
			Bytes.resize(size_t(Stat.cbSize.QuadPart));
		}
		catch (const std::bad_alloc&)
		{
			return E_OUTOFMEMORY;
		}
		// The stream may arrive at any position, for instance at its end after being written, so
		// it is rewound first.
		LARGE_INTEGER Start;
		Start.QuadPart = 0;
		if (FAILED(Result = InStream->Seek(Start, STREAM_SEEK_SET, nullptr)))
			return Result;
		ULONG Read = 0;
		if (!Bytes.empty() && FAILED(Result = InStream->Read(Bytes.data(), ULONG(Bytes.size()), &Read)))
			return Result;
		try
		{
			MediaFormat Probed;
			// The stream may deliver less than Stat announced, so the probes get the count
			// actually read. WAVE is tried first because its header tags settle the matter at
			// once, while the MPEG probe has to scan for frames.
			if (!ProbeWave(Bytes.data(), Read, Probed) && !ProbeMpeg(Bytes.data(), Read, Probed))
				return NS_E_INVALID_INPUT_FORMAT;
			Format = Probed;
		}
		catch (const std::bad_alloc&)
		{
			return E_OUTOFMEMORY;
		}
		// Stream doubles as the mark of an open reader, so it is set last: a failure anywhere
		// above leaves the reader closed and holding no reference. Close releases the reference
		// taken here.
		Stream = InStream;
		Stream->AddRef();
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE GetAttributeByName(
	        WORD* StreamNumber, LPCWSTR Name, WMT_ATTR_DATATYPE* Type, BYTE* Value, WORD* Length) override
	{
		// Value may be null, which asks for the type and length only.
		if (!StreamNumber || !Name || !Type || !Length)
			return E_INVALIDARG;
		if (!Stream)
			return NS_E_INVALID_REQUEST;
		if (StandInTakeFault(FAULT_WMGetAttributeByName))
			return E_FAIL;
		// The file's duration is its only attribute; streams have none.
		if (*StreamNumber != 0 || std::u16string_view(Name) != g_wszWMDuration)
			return ASF_E_NOTFOUND;
		ULONGLONG Duration = Format.Duration;
		// Replaces the probed duration only when an override is set.
		StandInDurationOverride(&Duration);
		*Type = WMT_TYPE_QWORD;
		// The duration takes 8 bytes: a buffer announced as 4 is refused, and Length then tells
		// the caller to bring 8.
		if (Value && *Length < sizeof(Duration))
		{
			*Length = sizeof(Duration);
			return ASF_E_BUFFERTOOSMALL;
		}
		*Length = sizeof(Duration);
		if (Value)
			std::memcpy(Value, &Duration, sizeof(Duration));
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* Streams) override
	{
		if (!Streams)
			return E_POINTER;
		if (!Stream)
			return NS_E_INVALID_REQUEST;
		*Streams = 1;
		return S_OK;
	}

	HRESULT STDMETHODCALLTYPE GetStream(DWORD StreamIndex, IWMStreamConfig** Config) override
	{
		if (!Config)
			return E_POINTER;
		*Config = nullptr;
		if (!Stream)
			return NS_E_INVALID_REQUEST;
		if (StreamIndex != 0)
			return E_INVALIDARG;
		if (StandInTakeFault(FAULT_WMGetStream))
			return E_FAIL;
		StreamConfig* Made = nullptr;
		try
		{
			// Copying the format can run out of memory as well as the object itself, so the
			// exception is caught instead of using a nothrow new. The fault turns the stream into
			// a video one.
			Made = new StreamConfig(Format, StandInTakeFault(FAULT_WMStreamIsVideo) != FALSE);
		}
		catch (const std::bad_alloc&)
		{
			return E_OUTOFMEMORY;
		}
		*Config = Made;
		return S_OK;
	}

private:
	IStream* Stream = nullptr; // the open file's stream, held until Close
	// Outlives Close, but the methods that use it check Stream first.
	MediaFormat Format;
};
} // namespace

HRESULT WMCreateSyncReader(IUnknown* Certificate, DWORD Rights, IWMSyncReader** Reader)
{
	if (!Reader)
		return E_POINTER;
	*Reader = nullptr;
	APTTYPE Apartment;
	APTTYPEQUALIFIER Qualifier;
	// The initialisation count is kept per thread, so CoInitialize must have been called on the
	// thread that creates the reader.
	if (FAILED(CoGetApartmentType(&Apartment, &Qualifier)))
		return CO_E_NOTINITIALIZED;
	if (StandInTakeFault(FAULT_WMCreateSyncReader))
		return E_OUTOFMEMORY;
	SyncReader* Made = new (std::nothrow) SyncReader();
	if (!Made)
		return E_OUTOFMEMORY;
	*Reader = Made;
	return S_OK;
}
