// The sound-manager natives and COM's start at load.
#include "USoundManager.h"

#include <climits>
#include <new>

#include "ComSession.h"
#include "Engine.h"
#include "Mp3Decoder.h"
#include "NativeCalls.h"
#include "StartupRegistry.h"
#include "WholeFile.h"
#include "Windows.h"

static bool StartComSession(HINSTANCE Instance);
static StartupRegistrar SoundManagerRegistrar("Source\\USoundManager", &StartComSession);

static bool StartComSession(HINSTANCE Instance)
{
	GComSession = new (std::nothrow) ComSession();
	return GComSession && GComSession->Initialize();
}

// Object flags of the sounds script gets: public, transient and standalone.
static const DWORD SoundObjectFlags = RF_Public | RF_Transient | RF_Standalone;

// The format the sound natives decode MP3 files to.
static const WORD SoundChannels = 1;
static const DWORD SoundSampleRate = 44100;
static const WORD SoundBitsPerSample = 16;

USound* USoundManager::CreateSound(UObject* Outer)
{
	return (USound*)UObject::StaticConstructObject(USound::StaticClass(),
	        Outer ? Outer : (UObject*)UObject::GetTransientPackage(), FName(NAME_None), SoundObjectFlags, nullptr,
	        GError);
}

// The extension is what follows the last "." of the whole path, the dot included, or the
// whole path when it has none: folder names count too.
static const TCHAR* FindExtension(const TCHAR* Path)
{
	INT Index = appStrlen(Path) - 1;
	while (Index > 0 && Path[Index] != TEXT('.'))
		Index--;
	return Index > 0 ? Path + Index : Path;
}

static bool LoadSoundFile(const TCHAR* Path, USound*& Sound, UObject* Outer)
{
	ByteBuffer FileData;
	if (ReadWholeFile(Path, FileData) != 0)
		return false;
	if (lstrcmpiW(FindExtension(Path), TEXT(".mp3")) == 0)
	{
		if (DecodeMp3ToWav(FileData.data(), FileData.size() > size_t(INT_MAX) ? -1 : INT(FileData.size()), FileData,
		            SoundChannels, SoundSampleRate, SoundBitsPerSample) != Mp3DecodeOk)
			return false;
	}
	// The sound's array counts its bytes in an INT.
	if (FileData.size() > size_t(INT_MAX))
		return false;
	USound* Made = USoundManager::CreateSound(Outer);
	Sound = Made;
	if (!Made)
		return false;
	Made->SetFileType(FName(TEXT("WAV"), FNAME_Add));
	Made->SetDuration(FLOAT(GetWavDuration(FileData.data(), DWORD(FileData.size()))));
	const INT Bytes = INT(FileData.size());
	TArray<BYTE>& Data = Made->GetData();
	Data.Add(Bytes);
	// An empty file makes an empty sound: there is no first element to copy to.
	if (Bytes > 0)
		appMemcpy(&Data(0), FileData.data(), Bytes);
	return true;
}

void USoundManager::execLoadSound(FFrame& Stack, void* const Result)
{
	FString Path;
	ReadParam(Stack, Path);
	USound* SoundT = nullptr;
	USound*& Sound = ReadOutParam(Stack, SoundT);
	UObject* Outer = nullptr;
	ReadParam(Stack, Outer);
	FinishParams(Stack);
	SetResult<UBOOL>(Result, LoadSoundFile(*Path, Sound, Outer));
}
