// The sound-manager natives seen from script: which paths are decoded as MP3 and which
// are taken as WAV files as they are, the sound that LoadSound makes, and its refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "Engine.h"
#include "Mp3Decoder.h"
#include "ScratchFolder.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "SoundFixtures.h"
#include "USoundManager.h"

namespace
{
void WriteBytes(const std::string& Path, const SoundBytes& Bytes)
{
	// Binary mode keeps the bytes as they are, and the temporary stream is closed at the end of
	// the statement, before the file is loaded.
	std::ofstream(Path, std::ios::binary).write((const char*)Bytes.data(), std::streamsize(Bytes.size()));
}

INT CountSounds()
{
	INT Count = 0;
	// Slots of the object table can be empty, hence the null check. Objects of exactly the class
	// USound are counted, not of classes derived from it.
	for (UObject* Object : UObject::GObjObjects)
		if (Object && Object->GetClass() == USound::StaticClass())
			Count++;
	return Count;
}

SoundBytes DataOf(USound* Sound)
{
	return SoundBytes(Sound->GetData().begin(), Sound->GetData().end());
}

// LoadSound answers in two ways, by its return value and through its Sound parameter; the tests
// need both to see that a refusal leaves the variable alone.
struct LoadOutcome
{
	UBOOL bLoaded;
	USound* Sound;
};
} // namespace

class SoundManagerTest : public ScratchFolderTest
{
protected:
	// LoadSound(Path, Sound, Outer) with the script's Sound variable holding Before.
	static LoadOutcome Load(const std::string& Path, UObject* Outer = nullptr, USound* Before = nullptr)
	{
		ScriptBuilder Script(USoundManager::StaticClass());
		UProperty* Sound = Script.Local(TEXT("Sound"), CPT_Object);
		UProperty* Result = Script.Local(TEXT("Result"), CPT_Bool);
		const FString WidePath = appFromUtf8(Path.c_str());
		// The Sound local itself is the second argument, so the native writes its result into the
		// script's variable.
		Script.Let(Script.Var(Result), Script.Call(FindOrDeclareNative(USoundManager::StaticClass(), TEXT("LoadSound")),
		                                       {Script.Str(*WidePath), Script.Var(Sound), Script.Object(Outer)}));
		ScriptRun Run(USoundManager::StaticClass()->GetDefaultObject(), Script.Finish());
		// Has to be set before Execute: the variable then holds Before when the native starts, and
		// a refusal can be seen to leave it there.
		Run.Get<UObject*>(Sound) = Before;
		Run.Execute();
		return {Run.Get<UBOOL>(Result), (USound*)Run.Get<UObject*>(Sound)};
	}

	static const SoundBytes& Tone()
	{
		// Encoded once and kept for the whole process, so the tests can share the reference.
		static const SoundBytes Mp3 = EncodeToneMp3(ToneSpec{});
		return Mp3;
	}
};

TEST_F(SoundManagerTest, ExtensionDecidesWhatIsDecoded)
{
	struct Case
	{
		const char* Name;
		const char* File;
		SoundBytes Bytes;
		bool bDecoded;
		double Duration; // for a file taken as it is
	};
	// One channel of 16 bits at 22050 samples a second is 44100 bytes a second, so 44100 bytes of
	// samples last the 1.0 second expected below.
	const SoundBytes Wav = MakeWavFile(1, 22050, 16, 44100);
	// Only the ending after the last dot counts, in either case, not the content. MP3 bytes named
	// tone.mp3.wav are therefore kept undecoded, and their expected duration is what
	// GetWavDuration makes of those same bytes. An empty file is no refusal either: it gives a
	// sound with no data and a duration of 0.
	const Case Cases[] = {
	        {"lower-case .mp3", "tone.mp3", Tone(), true, 0},
	        {"upper-case .MP3", "TONE.MP3", Tone(), true, 0},
	        {".mp3.wav is a WAV file", "tone.mp3.wav", Tone(), false,
	                GetWavDuration(Tone().data(), DWORD(Tone().size()))},
	        {"no dot at all", "tone", Tone(), false, GetWavDuration(Tone().data(), DWORD(Tone().size()))},
	        {"the last dot in a folder name", "Sounds.old/beep", Wav, false, 1.0},
	        {"a chunk between format and data", "listed.wav", MakeWavFile(1, 8000, 8, 400, 4000), false, 0.5},
	        {"an empty file", "empty.wav", {}, false, 0.0},
	};
	for (const Case& Case : Cases)
	{
		// Needed for the case with a folder in its path; for the others the folder is there
		// already and nothing happens.
		std::filesystem::create_directories(std::filesystem::path(PathOf(Case.File)).parent_path());
		WriteBytes(PathOf(Case.File), Case.Bytes);
		const LoadOutcome Out = Load(PathOf(Case.File));
		ASSERT_TRUE(Out.bLoaded) << Case.Name;
		ASSERT_NE(Out.Sound, nullptr) << Case.Name;
		// Decoded or taken as it is, the sound is always marked as WAV.
		EXPECT_EQ(std::u16string(*Out.Sound->GetFileType()), u"WAV") << Case.Name;
		const SoundBytes Data = DataOf(Out.Sound);
		if (Case.bDecoded)
		{
			// The decoded file has a 46-byte header, with the size of the samples at offset 42 and
			// the samples from 46 on. A greater size means that there is sound in it, and also
			// that the fixed offsets read below lie inside the data.
			ASSERT_GT(Data.size(), 46u) << Case.Name;
			EXPECT_EQ(std::memcmp(Data.data(), "RIFF", 4), 0) << Case.Name;
			EXPECT_EQ(ReadLittle16(&Data[22]), 1) << Case.Name;
			EXPECT_EQ(ReadLittle32(&Data[24]), 44100u) << Case.Name;
			EXPECT_EQ(ReadLittle16(&Data[34]), 16) << Case.Name;
			// One channel of 16 bits at 44100 samples a second makes 88200 bytes a second: 44100
			// bytes of samples would last 0.5 seconds.
			EXPECT_FLOAT_EQ(Out.Sound->GetDuration(), FLOAT(ReadLittle32(&Data[42]) / 88200.0)) << Case.Name;
		}
		else
		{
			// The file must arrive byte for byte, with nothing decoded, repaired or cut.
			EXPECT_EQ(Data, Case.Bytes) << Case.Name;
			EXPECT_FLOAT_EQ(Out.Sound->GetDuration(), FLOAT(Case.Duration)) << Case.Name;
		}
	}
}

TEST_F(SoundManagerTest, SoundLivesInTheOuterGivenOrTheTransientPackage)
{
	WriteBytes(PathOf("tone.mp3"), Tone());
	UPackage* Package = UObject::CreatePackage(nullptr, TEXT("SoundManagerTestPackage"));
	struct Case
	{
		const char* Name;
		UObject* Outer;
		UObject* Expected;
	};
	// Without an outer the sound goes to the transient package; a given outer is used as it is.
	for (const Case& Case :
	        {Case{"no outer", nullptr, UObject::GetTransientPackage()}, Case{"a package", Package, Package}})
	{
		const LoadOutcome Out = Load(PathOf("tone.mp3"), Case.Outer);
		ASSERT_TRUE(Out.bLoaded) << Case.Name;
		EXPECT_EQ(Out.Sound->GetClass(), USound::StaticClass()) << Case.Name;
		EXPECT_EQ(Out.Sound->GetOuter(), Case.Expected) << Case.Name;
		// The same flags are expected whichever outer was given.
		EXPECT_EQ(Out.Sound->GetFlags(), 0x84004u) << Case.Name;
	}
}

TEST_F(SoundManagerTest, RefusalsMakeNoSoundAndLeaveTheVariable)
{
	// This file exists and has the .mp3 ending, but holds one repeated byte, so it is the decoding
	// that has to refuse it, not the reading.
	WriteBytes(PathOf("noise.mp3"), SoundBytes(3000, 0x5A));
	// Made before the first count, so it is in both counts of each round and does not disturb the
	// comparison.
	USound* Before = USoundManager::CreateSound(nullptr);
	// The .wav path covers a failed read where no decoding takes place.
	for (const char* File : {"missing.mp3", "noise.mp3", "missing-folder/tone.wav"})
	{
		const INT Sounds = CountSounds();
		const LoadOutcome Out = Load(PathOf(File), nullptr, Before);
		EXPECT_FALSE(Out.bLoaded) << File;
		EXPECT_EQ(Out.Sound, Before) << File;
		// A sound object created before the failure was noticed would show up here.
		EXPECT_EQ(CountSounds(), Sounds) << File;
	}
}

namespace
{
// A level of its own engine, with an audio subsystem unless told otherwise, and its
// level-info actor to play on.
struct SoundStage
{
	// Each stage has its own engine, so a sound played on one stage is unknown to the audio
	// subsystem of another.
	explicit SoundStage(bool bWithAudio = true)
	{
		// Static, so that all stages share one package, created with the first of them.
		static UPackage* Package = UObject::CreatePackage(nullptr, TEXT("SoundManagerTests"));
		Engine = ConstructObject<UGameEngine>(UGameEngine::StaticClass());
		if (bWithAudio)
			Engine->Audio = ConstructObject<UAudioSubsystem>(UAudioSubsystem::StaticClass());
		// The level is allocated inside Package and tied to the engine; from the actor, the level
		// and its engine lead to the audio subsystem.
		Level = new (Package) ULevel(Engine);
		Actor = Level->GetLevelInfo();
	}
	UGameEngine* Engine;
	ULevel* Level;
	AActor* Actor;
};

// Either argument may be null, which script passes as None.
UBOOL Stop(AActor* Actor, USound* Sound)
{
	ScriptBuilder Script(USoundManager::StaticClass());
	UProperty* Result = Script.Local(TEXT("Result"), CPT_Bool);
	Script.Let(Script.Var(Result), Script.Call(FindOrDeclareNative(USoundManager::StaticClass(), TEXT("StopSound")),
	                                       {Script.Object(Actor), Script.Object(Sound)}));
	ScriptRun Run(USoundManager::StaticClass()->GetDefaultObject(), Script.Finish());
	Run.Execute();
	return Run.Get<UBOOL>(Result);
}
} // namespace

TEST(SoundManagerStop, AnswersWhetherThatSoundPlayedOnThatActor)
{
	SoundStage Stage;
	UAudioSubsystem* Audio = Stage.Engine->Audio;
	USound* Playing = USoundManager::CreateSound(nullptr);
	USound* Other = USoundManager::CreateSound(nullptr);
	// Spawned in the same level, so one audio subsystem knows both actors and only the actor tells
	// the two sounds apart.
	AActor* Elsewhere = Stage.Level->SpawnActor(AActor::StaticClass());
	ASSERT_TRUE(Audio->PlaySound(Stage.Actor, Playing));
	ASSERT_TRUE(Audio->PlaySound(Elsewhere, Other));
	// Both the actor and the sound are busy here, only not with each other. The two refusals must
	// also stop nothing, since the next call still has to find Playing on Stage.Actor.
	EXPECT_FALSE(Stop(Stage.Actor, Other)) << "another sound";
	EXPECT_FALSE(Stop(Elsewhere, Playing)) << "another actor";
	EXPECT_TRUE(Stop(Stage.Actor, Playing));
	EXPECT_FALSE(Audio->IsPlaying(Stage.Actor, Playing));
	// The answer tells whether something was stopped, so the same call gives false the second
	// time.
	EXPECT_FALSE(Stop(Stage.Actor, Playing)) << "stopped already";
	EXPECT_TRUE(Audio->IsPlaying(Elsewhere, Other)) << "the other actor plays on";
}

TEST(SoundManagerStop, FalseWhenTheAudioSubsystemCannotBeAsked)
{
	SoundStage Stage;
	SoundStage Silent(false);
	USound* Sound = USoundManager::CreateSound(nullptr);
	// Keeps a sound playing through all the cases, so that the last check can notice one that
	// stopped it by mistake.
	Stage.Engine->Audio->PlaySound(Stage.Actor, Sound);
	// Constructed rather than spawned, so it belongs to no level through which an audio subsystem
	// could be reached.
	AActor* Unplaced = ConstructObject<AActor>(AActor::StaticClass());
	struct Case
	{
		const char* Name;
		AActor* Actor;
		USound* Sound;
	};
	const Case Cases[] = {
	        {"no actor", nullptr, Sound},
	        // The subsystem would stop every sound of the actor for None: nothing is asked.
	        {"no sound", Stage.Actor, nullptr},
	        {"an actor in no level", Unplaced, Sound},
	        {"an engine without audio", Silent.Actor, Sound},
	};
	for (const Case& Case : Cases)
		EXPECT_FALSE(Stop(Case.Actor, Case.Sound)) << Case.Name;
	EXPECT_TRUE(Stage.Engine->Audio->IsPlaying(Stage.Actor, Sound)) << "nothing was stopped";
}
