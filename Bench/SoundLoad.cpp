// LoadSound of a 60-second MP3 beside libmpg123 decoding the same file straight into
// memory, in the same format (one channel, 44,100 Hz, 16 bits). Each iteration times
// both, LoadSound first, and the report gives the median of the paired ratios
// (LoadSound over libmpg123) with the 10th and 90th percentiles as the spread
// (PairedRatios.h), and each side's mean seconds.
#include <benchmark/benchmark.h>

#include <mpg123.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <vector>

#include "BenchMain.h"
#include "Engine.h"
#include "PairedRatios.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "ToneWriter.h"
#include "USoundManager.h"

namespace
{
const double ToneSeconds = 60.0;

std::string& BenchFilePath()
{
	static std::string Path = "/tmp/HalvrinSoundLoad-" + std::to_string(getpid()) + ".mp3";
	return Path;
}

bool WriteBenchFile()
{
	ToneSpec Tone;
	Tone.Channels = 2;
	Tone.Seconds = ToneSeconds;
	const std::vector<uint8_t> Mp3 = EncodeToneMp3(Tone);
	FILE* File = std::fopen(BenchFilePath().c_str(), "wb");
	if (!File)
		return false;
	const bool bWritten = std::fwrite(Mp3.data(), 1, Mp3.size(), File) == Mp3.size();
	return std::fclose(File) == 0 && bWritten && !Mp3.empty();
}

typedef std::chrono::steady_clock Clock;

double SecondsSince(Clock::time_point Start)
{
	return std::chrono::duration<double>(Clock::now() - Start).count();
}

// The baseline: libmpg123 reads the file and decodes it into one buffer.
class Mpg123Decode
{
public:
	Mpg123Decode() : Samples(size_t(ToneSeconds + 2) * 44100 * 2) {}

	// The seconds the decode takes; Bytes receives the bytes it gave.
	double Run(size_t& Bytes)
	{
		const Clock::time_point Start = Clock::now();
		mpg123_handle* Handle = mpg123_new(nullptr, nullptr);
		mpg123_param(Handle, MPG123_ADD_FLAGS, MPG123_QUIET | MPG123_MONO_MIX, 0);
		mpg123_format_none(Handle);
		mpg123_format(Handle, 44100, MPG123_MONO, MPG123_ENC_SIGNED_16);
		Bytes = 0;
		if (mpg123_open(Handle, BenchFilePath().c_str()) == MPG123_OK)
		{
			size_t Done = 0;
			int Status = MPG123_OK;
			while (Status == MPG123_OK || Status == MPG123_NEW_FORMAT)
			{
				Status = mpg123_read(Handle, Samples.data() + Bytes, Samples.size() - Bytes, &Done);
				Bytes += Done;
			}
			mpg123_close(Handle);
		}
		mpg123_delete(Handle);
		benchmark::DoNotOptimize(Samples.data());
		return SecondsSince(Start);
	}

private:
	std::vector<unsigned char> Samples;
};

void BM_LoadSoundBesideMpg123(benchmark::State& State)
{
	// Loaded = LoadSound(Path, Sound, None).
	const FString Path = appFromUtf8(BenchFilePath().c_str());
	ScriptBuilder Script(USoundManager::StaticClass());
	UProperty* Sound = Script.Local(TEXT("Sound"), CPT_Object);
	UProperty* Loaded = Script.Local(TEXT("Loaded"), CPT_Bool);
	Script.Let(Script.Var(Loaded), Script.Call(FindOrDeclareNative(USoundManager::StaticClass(), TEXT("LoadSound")),
	                                       {Script.Str(*Path), Script.Var(Sound), Script.None()}));
	ScriptRun Run(USoundManager::StaticClass()->GetDefaultObject(), Script.Finish());
	INT ImageBytes = 0;
	const auto LoadSound = [&]
	{
		const Clock::time_point Start = Clock::now();
		Run.Execute();
		const double Seconds = SecondsSince(Start);
		USound* Made = (USound*)Run.Get<UObject*>(Sound);
		ImageBytes = Run.Get<UBOOL>(Loaded) && Made ? Made->GetData().Num() : -1;
		// The sounds of earlier iterations would pile up otherwise.
		delete Made;
		Run.Get<UObject*>(Sound) = nullptr;
		return Seconds;
	};

	Mpg123Decode Baseline;
	size_t DecodedBytes = 0;
	const auto Decode = [&]
	{
		return Baseline.Run(DecodedBytes);
	};
	PairedRatios Pairs({"LoadSound", "mpg123"});
	for (auto _ : State)
	{
		State.SetIterationTime(Pairs.Time(LoadSound, Decode));
		if (ImageBytes < 0)
		{
			State.SkipWithError("LoadSound failed");
			return;
		}
	}
	Pairs.Report(State, {{"LoadSound", "mpg123"}});
	// The image holds what libmpg123 gives, within the frames the converter leaves.
	State.counters["image_bytes"] = double(ImageBytes);
	State.counters["mpg123_bytes"] = double(DecodedBytes);
}
} // namespace

BENCHMARK(BM_LoadSoundBesideMpg123)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(5.0);

int main(int ArgCount, char** Args)
{
	if (!WriteBenchFile())
		std::abort();
	const int Result = RunLinkedBenchmarks(ArgCount, Args);
	std::remove(BenchFilePath().c_str());
	return Result;
}
