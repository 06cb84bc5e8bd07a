// The sound-manager natives and COM's start at load.
#include "USoundManager.h"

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

// The audio subsystem that plays for Actor: its level's engine's, or none.
static UAudioSubsystem* FindAudio(AActor* Actor)
{
	ULevel* Level = Actor->GetLevel();
	if (!Level || !Level->Engine)
		return nullptr;
	return Level->Engine->Audio;
}

// bool StopSound(Actor Actor, Sound Sound)
void USoundManager::execStopSound(FFrame& Stack, void* const Result)
{
	AActor* Actor = nullptr;
	USound* Sound = nullptr;
	ReadParams(Stack, InParam(Actor), InParam(Sound));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        if (!Actor || !Sound)
			        return UBOOL(0);
		        UAudioSubsystem* Audio = FindAudio(Actor);
		        return Audio ? Audio->StopSound(Actor, Sound) : UBOOL(0);
	        });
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
	// Both the file and the decoded image fit an INT (ModuleLimits.h).
	if (lstrcmpiW(FindExtension(Path), TEXT(".mp3")) == 0 &&
	        DecodeMp3ToWav(FileData.data(), INT(FileData.size()), FileData, SoundChannels, SoundSampleRate,
	                SoundBitsPerSample) != Mp3DecodeOk)
		return false;
	// The name may be new to the name table: made before the sound, so that running
	// out of memory here leaves no sound behind.
	const FName FileType(TEXT("WAV"), FNAME_Add);
	USound* Made = USoundManager::CreateSound(Outer);
	Sound = Made;
	Made->SetFileType(FileType);
	Made->SetDuration(FLOAT(GetWavDuration(FileData.data(), DWORD(FileData.size()))));
	const INT Bytes = INT(FileData.size());
	TArray<BYTE>& Data = Made->GetData();
	Data.Add(Bytes);
	// An empty file makes an empty sound: there is no first element to copy to.
	if (Bytes > 0)
		appMemcpy(&Data(0), FileData.data(), Bytes);
	return true;
}

// bool LoadSound(string Path, out Sound Sound, Object Outer)
void USoundManager::execLoadSound(FFrame& Stack, void* const Result)
{
	FString Path;
	TOutParam<USound*> Sound;
	UObject* Outer = nullptr;
	ReadParams(Stack, InParam(Path), OutParam(Sound), InParam(Outer));
	GuardCall(Result, UBOOL(0), [&] { return UBOOL(LoadSoundFile(*Path, *Sound, Outer)); });
}
