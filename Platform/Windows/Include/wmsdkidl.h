// The Windows Media Format runtime's synchronous reader (wmvcore) in the Windows stand-in:
// the reader, its header attributes and its profile of streams, over an IStream.
//
// A reader opens MPEG audio, scanned frame by frame through libmpg123 (so the duration is
// the real one, for variable bit rates too), and RIFF/WAVE files; it refuses anything else.
// It has one stream, an audio stream whose format block is the file's own: for layer 3 an
// MPEGLAYER3WAVEFORMAT (WAVE_FORMAT_MPEGLAYER3, nAvgBytesPerSec from the bit rate, averaged
// over the frames for a variable one), for layers 1 and 2 a WAVEFORMATEX with
// WAVE_FORMAT_MPEG, for a WAVE file its format chunk. The interfaces declare the methods
// the module uses, in the order the SDK gives them.
#pragma once

#include "mmreg.h"
#include "objidl.h"

typedef ULONGLONG QWORD;

// Major types and the format type of a WM_MEDIA_TYPE.
extern "C" const GUID WMMEDIATYPE_Audio;     // {73647561-0000-0010-8000-00AA00389B71}
extern "C" const GUID WMMEDIATYPE_Video;     // {73646976-0000-0010-8000-00AA00389B71}
extern "C" const GUID WMFORMAT_WaveFormatEx; // {05589F81-C356-11CE-BF01-00AA0055595A}
// Audio subtypes are the format tag in the first field of the base GUID
// {00000000-0000-0010-8000-00AA00389B71}.
extern "C" const GUID WMMEDIASUBTYPE_PCM;
extern "C" const GUID WMMEDIASUBTYPE_MP3;

extern "C" const IID IID_IWMSyncReader;
extern "C" const IID IID_IWMHeaderInfo;
extern "C" const IID IID_IWMProfile;
extern "C" const IID IID_IWMStreamConfig;
extern "C" const IID IID_IWMMediaProps;

// The media type record; GetMediaType writes its format block right after it, with
// pbFormat pointing there.
struct WM_MEDIA_TYPE
{
	GUID majortype;            // WMMEDIATYPE_*
	GUID subtype;              // WMMEDIASUBTYPE_*
	BOOL bFixedSizeSamples;    // TRUE for audio
	BOOL bTemporalCompression; // FALSE for audio
	ULONG lSampleSize;         // bytes of one sample: nBlockAlign for audio
	GUID formattype;           // WMFORMAT_WaveFormatEx for audio
	IUnknown* pUnk;            // null
	ULONG cbFormat;            // bytes of the format block
	BYTE* pbFormat;            // the format block
};

enum WMT_ATTR_DATATYPE
{
	WMT_TYPE_DWORD = 0,
	WMT_TYPE_STRING = 1,
	WMT_TYPE_BINARY = 2,
	WMT_TYPE_BOOL = 3,
	WMT_TYPE_QWORD = 4,
	WMT_TYPE_WORD = 5,
	WMT_TYPE_GUID = 6,
};

// Rights a reader is created for.
#define WMT_RIGHT_PLAYBACK 0x00000001

// The file's length as a QWORD of 100-nanosecond units.
#define g_wszWMDuration u"Duration"

struct IWMSyncReader : public IUnknown
{
	virtual HRESULT STDMETHODCALLTYPE Close() = 0;
	// Reads the whole stream and takes in its file; the reader keeps a reference to the
	// stream until it is closed or released.
	virtual HRESULT STDMETHODCALLTYPE OpenStream(IStream* Stream) = 0;
};

struct IWMHeaderInfo : public IUnknown
{
	// StreamNumber 0 asks for the file's own attributes. With a null Value, Length receives
	// the bytes the value needs; a Length too small fails.
	virtual HRESULT STDMETHODCALLTYPE GetAttributeByName(
	        WORD* StreamNumber, LPCWSTR Name, WMT_ATTR_DATATYPE* Type, BYTE* Value, WORD* Length) = 0;
};

struct IWMStreamConfig;

struct IWMProfile : public IUnknown
{
	virtual HRESULT STDMETHODCALLTYPE GetStreamCount(DWORD* Streams) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetStream(DWORD StreamIndex, IWMStreamConfig** Config) = 0;
};

struct IWMStreamConfig : public IUnknown
{
	virtual HRESULT STDMETHODCALLTYPE GetStreamType(GUID* StreamType) = 0;
	virtual HRESULT STDMETHODCALLTYPE GetStreamNumber(WORD* StreamNumber) = 0;
};

struct IWMMediaProps : public IUnknown
{
	virtual HRESULT STDMETHODCALLTYPE GetType(GUID* Type) = 0;
	// With a null Type, Bytes receives the size of the media type with its format block;
	// a size too small fails.
	virtual HRESULT STDMETHODCALLTYPE GetMediaType(WM_MEDIA_TYPE* Type, DWORD* Bytes) = 0;
};

extern "C"
{
	// Fails with CO_E_NOTINITIALIZED on a thread that has not initialised COM. A certificate
	// is not needed: Certificate may be null.
	HRESULT WINAPI WMCreateSyncReader(IUnknown* Certificate, DWORD Rights, IWMSyncReader** Reader);
}
