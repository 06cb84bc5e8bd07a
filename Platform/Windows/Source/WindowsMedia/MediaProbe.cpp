// Reading a file's format and length: RIFF chunks by hand, MPEG frames through libmpg123.
#include "MediaProbe.h"

#include <mpg123.h>

#include <cstring>
#include <cstdio>
#include <mutex>

#include "mmreg.h"

namespace
{
// Reads little-endian fields; every take checks what remains.
class ChunkReader
{
public:
	ChunkReader(const BYTE* InBytes, size_t InSize) : Bytes(InBytes), Size(InSize), Cursor(0) {}

	size_t Left() const { return Size - Cursor; }
	bool Skip(size_t Count)
	{
		if (Count > Left())
			return false;
		Cursor += Count;
		return true;
	}
	bool Take(void* Into, size_t Count)
	{
		if (Count > Left())
			return false;
		if (Count)
			std::memcpy(Into, Bytes + Cursor, Count);
		Cursor += Count;
		return true;
	}
	bool TakeDword(DWORD& Value)
	{
		BYTE Raw[4];
		if (!Take(Raw, 4))
			return false;
		Value = DWORD(Raw[0]) | DWORD(Raw[1]) << 8 | DWORD(Raw[2]) << 16 | DWORD(Raw[3]) << 24;
		return true;
	}

private:
	const BYTE* Bytes;
	size_t Size;
	size_t Cursor;
};

const ULONGLONG HundredNanosecondsPerSecond = 10000000;
} // namespace

bool ProbeWave(const BYTE* Bytes, size_t Size, MediaFormat& Format)
{
	ChunkReader Reader(Bytes, Size);
	char Riff[4], Wave[4];
	DWORD RiffSize = 0;
	if (!Reader.Take(Riff, 4) || !Reader.TakeDword(RiffSize) || !Reader.Take(Wave, 4) ||
	        std::memcmp(Riff, "RIFF", 4) != 0 || std::memcmp(Wave, "WAVE", 4) != 0)
		return false;
	bool bHaveFormat = false;
	WAVEFORMATEX Wfx = {};
	std::vector<BYTE> Extra;
	DWORD DataBytes = 0;
	char Id[4];
	DWORD ChunkSize = 0;
	while (Reader.Take(Id, 4) && Reader.TakeDword(ChunkSize))
	{
		// A chunk that claims more than is left is taken as far as it goes.
		const size_t Body = ChunkSize < Reader.Left() ? ChunkSize : Reader.Left();
		if (std::memcmp(Id, "fmt ", 4) == 0 && !bHaveFormat)
		{
			const size_t Head = Body < sizeof(Wfx) ? Body : sizeof(Wfx);
			if (Head < 16)
				return false;
			Reader.Take(&Wfx, Head);
			if (Head < sizeof(Wfx))
				Wfx.cbSize = 0;
			// The extra bytes are what the chunk holds of those it announces.
			const size_t ExtraBytes = Wfx.cbSize < Body - Head ? Wfx.cbSize : Body - Head;
			Extra.resize(ExtraBytes);
			Reader.Take(Extra.data(), ExtraBytes);
			Wfx.cbSize = WORD(ExtraBytes);
			Reader.Skip(Body - Head - ExtraBytes);
			bHaveFormat = true;
		}
		else
		{
			if (std::memcmp(Id, "data", 4) == 0 && DataBytes == 0)
				DataBytes = DWORD(Body);
			Reader.Skip(Body);
		}
		// Chunks start on even offsets.
		if (ChunkSize % 2 && !Reader.Skip(1))
			break;
	}
	if (!bHaveFormat)
		return false;
	Format.FormatBlock.resize(sizeof(Wfx) + Extra.size());
	std::memcpy(Format.FormatBlock.data(), &Wfx, sizeof(Wfx));
	if (!Extra.empty())
		std::memcpy(Format.FormatBlock.data() + sizeof(Wfx), Extra.data(), Extra.size());
	Format.Duration =
	        Wfx.nAvgBytesPerSec ? ULONGLONG(DataBytes) * HundredNanosecondsPerSecond / Wfx.nAvgBytesPerSec : 0;
	return true;
}

namespace
{
// The bytes libmpg123 reads a scan from.
struct MemoryFile
{
	const BYTE* Bytes;
	size_t Size;
	size_t Cursor;
};

mpg123_ssize_t ReadMemory(void* Handle, void* Into, size_t Count)
{
	MemoryFile& File = *(MemoryFile*)Handle;
	const size_t Taken = Count < File.Size - File.Cursor ? Count : File.Size - File.Cursor;
	if (Taken)
		std::memcpy(Into, File.Bytes + File.Cursor, Taken);
	File.Cursor += Taken;
	return mpg123_ssize_t(Taken);
}

off_t SeekMemory(void* Handle, off_t Offset, int Whence)
{
	MemoryFile& File = *(MemoryFile*)Handle;
	const off_t Base = Whence == SEEK_SET ? 0 : Whence == SEEK_CUR ? off_t(File.Cursor) : off_t(File.Size);
	if (Whence != SEEK_SET && Whence != SEEK_CUR && Whence != SEEK_END)
		return -1;
	// Compared with what is left, so that no offset from libmpg123 can wrap the sum.
	if (Offset < -Base || Offset > off_t(File.Size) - Base)
		return -1;
	File.Cursor = size_t(Base + Offset);
	return off_t(File.Cursor);
}

// One libmpg123 handle reading a file in memory, quiet, freed with the scan.
class MpegHandle
{
public:
	explicit MpegHandle(MemoryFile& File)
	{
		static std::once_flag Initialised;
		std::call_once(Initialised, [] { mpg123_init(); });
		Handle = mpg123_new(nullptr, nullptr);
		// Without gapless trimming every frame is counted, the one that holds only the
		// encoder's padding too; the scan takes the padding off by itself.
		if (Handle && (mpg123_param(Handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0) != MPG123_OK ||
		                      mpg123_param(Handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0) != MPG123_OK ||
		                      mpg123_replace_reader_handle(Handle, &ReadMemory, &SeekMemory, nullptr) != MPG123_OK ||
		                      mpg123_open_handle(Handle, &File) != MPG123_OK))
		{
			mpg123_delete(Handle);
			Handle = nullptr;
		}
	}
	~MpegHandle()
	{
		if (Handle)
			mpg123_delete(Handle);
	}
	MpegHandle(const MpegHandle&) = delete;
	MpegHandle& operator=(const MpegHandle&) = delete;
	mpg123_handle* Get() const { return Handle; }

private:
	mpg123_handle* Handle;
};

// The delay in sample frames that an MPEG layer-3 decoder adds before the first sample.
const WORD Layer3DecoderDelay = 529;
} // namespace

bool ProbeMpeg(const BYTE* Bytes, size_t Size, MediaFormat& Format)
{
	MemoryFile File{Bytes, Size, 0};
	MpegHandle Mpeg(File);
	mpg123_handle* Handle = Mpeg.Get();
	if (!Handle || Size == 0)
		return false;
	mpg123_frameinfo First = {};
	ULONGLONG Frames = 0, Samples = 0, FrameBytes = 0;
	bool bVariable = false;
	for (;;)
	{
		const int Status = mpg123_framebyframe_next(Handle);
		if (Status != MPG123_OK && Status != MPG123_NEW_FORMAT)
			break;
		mpg123_frameinfo Info = {};
		if (mpg123_info(Handle, &Info) != MPG123_OK)
			break;
		// A stream that changes its sample rate, layer or channels midway is not one stream:
		// it ends where it changes, as a player would stop.
		if (Frames == 0)
			First = Info;
		else if (Info.rate != First.rate || Info.layer != First.layer ||
		         (Info.mode == MPG123_M_MONO) != (First.mode == MPG123_M_MONO))
			break;
		bVariable = bVariable || Info.bitrate != First.bitrate || Info.vbr != MPG123_CBR;
		Frames++;
		Samples += ULONGLONG(mpg123_spf(Handle));
		FrameBytes += ULONGLONG(Info.framesize);
	}
	if (Frames == 0 || First.rate <= 0)
		return false;

	// What gapless decoding removes: the encoder's delay and padding when its tag names them.
	long Delay = -1, Padding = -1;
	mpg123_getstate(Handle, MPG123_ENC_DELAY, &Delay, nullptr);
	mpg123_getstate(Handle, MPG123_ENC_PADDING, &Padding, nullptr);
	const bool bTrimmed = Delay >= 0 && Padding >= 0;
	if (bTrimmed)
		Samples = Samples > ULONGLONG(Delay + Padding) ? Samples - ULONGLONG(Delay + Padding) : 0;

	const DWORD Rate = DWORD(First.rate);
	const ULONGLONG AverageBytes = bVariable || First.bitrate <= 0 ? (Samples ? FrameBytes * Rate / Samples : 0)
	                                                               : ULONGLONG(First.bitrate) * 1000 / 8;
	WAVEFORMATEX Wfx = {};
	Wfx.nChannels = First.mode == MPG123_M_MONO ? 1 : 2;
	Wfx.nSamplesPerSec = Rate;
	Wfx.nAvgBytesPerSec = DWORD(AverageBytes > 0xFFFFFFFF ? 0xFFFFFFFF : AverageBytes);
	Wfx.wBitsPerSample = 0;
	Format.Duration = Samples * HundredNanosecondsPerSecond / Rate;
	if (First.layer == 3)
	{
		MPEGLAYER3WAVEFORMAT Mp3 = {};
		Mp3.wfx = Wfx;
		Mp3.wfx.wFormatTag = WAVE_FORMAT_MPEGLAYER3;
		Mp3.wfx.nBlockAlign = 1;
		Mp3.wfx.cbSize = MPEGLAYER3_WFX_EXTRA_BYTES;
		Mp3.wID = MPEGLAYER3_ID_MPEG;
		Mp3.fdwFlags = MPEGLAYER3_FLAG_PADDING_ISO;
		const ULONGLONG BlockSize = FrameBytes / Frames;
		Mp3.nBlockSize = WORD(BlockSize > 0xFFFF ? 0xFFFF : BlockSize);
		Mp3.nFramesPerBlock = 1;
		Mp3.nCodecDelay = bTrimmed ? 0 : Layer3DecoderDelay;
		Format.FormatBlock.resize(sizeof(Mp3));
		std::memcpy(Format.FormatBlock.data(), &Mp3, sizeof(Mp3));
	}
	else
	{
		Wfx.wFormatTag = WAVE_FORMAT_MPEG;
		const ULONGLONG BlockAlign = FrameBytes / Frames;
		Wfx.nBlockAlign = WORD(BlockAlign > 0xFFFF ? 0xFFFF : BlockAlign);
		Format.FormatBlock.resize(sizeof(Wfx));
		std::memcpy(Format.FormatBlock.data(), &Wfx, sizeof(Wfx));
	}
	return true;
}
