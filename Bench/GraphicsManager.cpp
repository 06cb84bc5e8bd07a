// SaveTexture and LoadTexture of a 1024 x 1024 RGBA8 texture, called through script, beside the
// image helpers they stand on called directly with the same pixels, in the same run. Against
// the whole chain of helpers (TextureToBitmap and SaveBitmapJpeg; LoadBitmapFromFile and
// BitmapToTexture into a texture the engine makes) the ratio is the natives' own share: reading
// the parameters, the guard, the texture factory. Against the GDI+ helper alone (SaveBitmapJpeg
// of a holder of the same pixels; LoadBitmapFromFile) it is the share of the conversion between
// texture and holder too, a copy of the 4 MB picture each way. Each iteration times both sides,
// in alternating order, and the ratio of every pair (native over helpers) goes into the
// counters: its median and the 10th and 90th percentiles. Times are the thread's CPU time.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "Engine.h"
#include "ImageHelpers.h"
#include "LinkedModule.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "TextureConversions.h"
#include "UGraphicsManager.h"

namespace
{
const int Side = 1024;
const int Quality = 100;

std::string TempPath(const char* Name)
{
	return "/tmp/HalvrinGraphics-" + std::to_string(getpid()) + "-" + Name;
}

std::u16string Wide(const std::string& Ascii)
{
	return std::u16string(Ascii.begin(), Ascii.end());
}

// A photograph's worth of detail: gradients under a fine pseudo-random grain, opaque.
const BitmapHolder& Picture()
{
	static BitmapHolder Made = []
	{
		BitmapHolder Holder(Side, Side, 32);
		uint32_t Seed = 12345;
		uint32_t* Pixels = (uint32_t*)Holder.GetBits();
		for (int Y = 0; Y < Side; Y++)
			for (int X = 0; X < Side; X++)
			{
				Seed = Seed * 1103515245u + 12345u;
				const uint32_t Grain = (Seed >> 16) & 0x1F;
				const uint32_t Red = (X / 4 + Grain) & 0xFF, Green = (Y / 4 + Grain) & 0xFF,
				               Blue = ((X + Y) / 8 + Grain) & 0xFF;
				Pixels[Y * Side + X] = 0xFF000000u | Red << 16 | Green << 8 | Blue;
			}
		return Holder;
	}();
	return Made;
}

UTexture* PictureTexture()
{
	static UTexture* Made = []
	{
		UTexture* Texture = ConstructObject<UTexture>(UTexture::StaticClass());
		Texture->Format = TEXF_RGBA8;
		Texture->Init(Side, Side);
		std::memcpy(&Texture->Mips(0).DataArray(0), Picture().GetBits(), Picture().pixels.size());
		return Texture;
	}();
	return Made;
}

// The calling thread's CPU time: a pass that another program interrupts on this shared machine
// does not count the time it waited. Every side runs on this thread alone.
struct Clock
{
	typedef double time_point;
	static time_point now()
	{
		timespec Now;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Now);
		return double(Now.tv_sec) + double(Now.tv_nsec) * 1e-9;
	}
};

double SecondsSince(Clock::time_point Start)
{
	return Clock::now() - Start;
}

// Times Native and Helper once each, the first of them alternating from one call to the next,
// and keeps the ratio of the pair. Each side returns the seconds it took.
class PairedRatios
{
public:
	template <class FNative, class FHelper>
	double Time(FNative Native, FHelper Helper)
	{
		double NativeSeconds = 0, HelperSeconds = 0;
		if (bNativeFirst)
		{
			NativeSeconds = Native();
			HelperSeconds = Helper();
		}
		else
		{
			HelperSeconds = Helper();
			NativeSeconds = Native();
		}
		bNativeFirst = !bNativeFirst;
		Ratios.push_back(NativeSeconds / HelperSeconds);
		HelperTotal += HelperSeconds;
		return NativeSeconds;
	}

	void Report(benchmark::State& State)
	{
		std::sort(Ratios.begin(), Ratios.end());
		auto At = [this](double Share)
		{
			return Ratios[size_t(Share * double(Ratios.size() - 1) + 0.5)];
		};
		State.counters["ratio_median"] = At(0.5);
		State.counters["ratio_p10"] = At(0.1);
		State.counters["ratio_p90"] = At(0.9);
		State.counters["pairs"] = double(Ratios.size());
		State.counters["helper_ms"] = HelperTotal * 1000 / double(Ratios.size());
	}

private:
	std::vector<double> Ratios;
	double HelperTotal = 0;
	bool bNativeFirst = true;
};

UFunction* GraphicsNative(const TCHAR* Name)
{
	return FindOrDeclareNative(UGraphicsManager::StaticClass(), Name);
}

// The baselines: range(0) 0 is the whole chain of helpers, 1 the GDI+ helper alone.
const char* BaselineLabel(benchmark::State& State, const char* Chain, const char* Alone)
{
	return State.range(0) == 0 ? Chain : Alone;
}

// A new texture as the natives' factory makes one, for the helpers to convert into.
UTexture* EngineTexture()
{
	return (UTexture*)UObject::StaticConstructObject(UTexture::StaticClass(), UObject::GetTransientPackage(),
	        FName(NAME_None), RF_Public | RF_Transient | RF_Standalone, nullptr, GError);
}

void BM_SaveTexture(benchmark::State& State)
{
	const bool bChain = State.range(0) == 0;
	State.SetLabel(BaselineLabel(State, "beside TextureToBitmap + SaveBitmapJpeg", "beside SaveBitmapJpeg"));
	const std::string NativePath = TempPath("native.jpg"), HelperPath = TempPath("helper.jpg");
	const std::u16string HelperWide = Wide(HelperPath);
	// Saved = SaveTexture(Path, Texture), at the default quality of 100.
	const FString Path = appFromUtf8(NativePath.c_str());
	ScriptBuilder Script(UGraphicsManager::StaticClass());
	UProperty* Saved = Script.Local(TEXT("Saved"), CPT_Bool);
	Script.Let(Script.Var(Saved), Script.Call(GraphicsNative(TEXT("SaveTexture")),
	                                      {Script.Str(*Path), Script.Object(PictureTexture()), Script.Omitted()}));
	ScriptRun Run(UGraphicsManager::StaticClass()->GetDefaultObject(), Script.Finish());
	PairedRatios Pairs;
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(
		        [&]
		        {
			        const Clock::time_point Start = Clock::now();
			        Run.Execute();
			        const double Seconds = SecondsSince(Start);
			        if (!Run.Get<UBOOL>(Saved))
				        State.SkipWithError("SaveTexture failed");
			        return Seconds;
		        },
		        [&]
		        {
			        const Clock::time_point Start = Clock::now();
			        Gdiplus::Status Result = Gdiplus::Ok;
			        if (bChain)
			        {
				        BitmapHolder Holder;
				        Result = TextureToBitmap(Holder, PictureTexture(), false);
				        if (Result == Gdiplus::Ok)
					        Result = SaveBitmapJpeg(HelperWide.c_str(), Holder, JpegImageFormat, Quality);
			        }
			        else
				        Result = SaveBitmapJpeg(HelperWide.c_str(), Picture(), JpegImageFormat, Quality);
			        if (Result != Gdiplus::Ok)
				        State.SkipWithError("the helpers failed");
			        return SecondsSince(Start);
		        }));
	Pairs.Report(State);
	std::remove(NativePath.c_str());
	std::remove(HelperPath.c_str());
}

void BM_LoadTexture(benchmark::State& State)
{
	const bool bChain = State.range(0) == 0;
	State.SetLabel(BaselineLabel(State, "beside LoadBitmapFromFile + BitmapToTexture", "beside LoadBitmapFromFile"));
	const std::string FilePath = TempPath("load.jpg");
	const std::u16string FileWide = Wide(FilePath);
	if (SaveBitmapJpeg(FileWide.c_str(), Picture(), JpegImageFormat, Quality) != Gdiplus::Ok)
	{
		State.SkipWithError("the picture was not written");
		return;
	}
	// Loaded = LoadTexture(Path, Texture, None).
	const FString Path = appFromUtf8(FilePath.c_str());
	ScriptBuilder Script(UGraphicsManager::StaticClass());
	UProperty* Texture = Script.Local(TEXT("Texture"), CPT_Object);
	UProperty* Loaded = Script.Local(TEXT("Loaded"), CPT_Bool);
	Script.Let(Script.Var(Loaded),
	        Script.Call(GraphicsNative(TEXT("LoadTexture")), {Script.Str(*Path), Script.Var(Texture), Script.None()}));
	ScriptRun Run(UGraphicsManager::StaticClass()->GetDefaultObject(), Script.Finish());
	PairedRatios Pairs;
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(
		        [&]
		        {
			        const Clock::time_point Start = Clock::now();
			        Run.Execute();
			        const double Seconds = SecondsSince(Start);
			        UTexture* Made = (UTexture*)Run.Get<UObject*>(Texture);
			        if (!Run.Get<UBOOL>(Loaded) || !Made || Made->MaterialUSize() != Side)
				        State.SkipWithError("LoadTexture failed");
			        // The textures of earlier iterations would pile up otherwise.
			        delete Made;
			        Run.Get<UObject*>(Texture) = nullptr;
			        return Seconds;
		        },
		        [&]
		        {
			        UTexture* Made = nullptr;
			        const Clock::time_point Start = Clock::now();
			        {
				        BitmapHolder Holder;
				        if (LoadBitmapFromFile(FileWide.c_str(), Holder) != Gdiplus::Ok)
					        State.SkipWithError("LoadBitmapFromFile failed");
				        if (bChain)
				        {
					        Made = EngineTexture();
					        BitmapToTexture(Holder, Made, false);
				        }
				        benchmark::DoNotOptimize(Holder.GetBits());
			        }
			        const double Seconds = SecondsSince(Start);
			        delete Made;
			        return Seconds;
		        }));
	Pairs.Report(State);
	std::remove(FilePath.c_str());
}
} // namespace

BENCHMARK(BM_SaveTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_LoadTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

int main(int ArgCount, char** Args)
{
	// Freed blocks stay with the process, so that no pass pays page faults for memory the one
	// before it happened to hand back to the kernel.
	mallopt(M_MMAP_THRESHOLD, 16 << 20);
	mallopt(M_TRIM_THRESHOLD, 512 << 20);
	benchmark::Initialize(&ArgCount, Args);
	if (!AttachLinkedModule())
		return 1;
	benchmark::RunSpecifiedBenchmarks();
	benchmark::Shutdown();
	return 0;
}
