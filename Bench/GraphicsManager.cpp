// SaveTexture and LoadTexture of a 1024 x 1024 RGBA8 texture, called through script, beside the
// image helpers they stand on called directly with the same pixels, in the same run. Against
// the whole chain of helpers (TextureToBitmap and SaveBitmapJpeg; LoadBitmapFromFile and
// BitmapToTexture into a texture the engine makes) the ratio is the natives' own share: reading
// the parameters, the guard, the texture factory. Against the GDI+ helper alone (SaveBitmapJpeg
// of a holder of the same pixels; LoadBitmapFromFile) it is the share of the conversion between
// texture and holder too, a copy of the 4 MB picture each way. Each iteration times both sides,
// the native first, and the ratio of every pair (native over helpers) goes into the counters:
// its median and the 10th and 90th percentiles (PairedRatios.h). Times are the thread's CPU time.
#include <benchmark/benchmark.h>

#include <ctime>
#include <cstdio>
#include <cstring>
#include <string>

#include "BenchMain.h"
#include "BenchPicture.h"
#include "Engine.h"
#include "ImageHelpers.h"
#include "PairedRatios.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "TextureConversions.h"
#include "UGraphicsManager.h"

namespace
{

UTexture* PictureTexture()
{
	static UTexture* Made = []
	{
		UTexture* Texture = ConstructObject<UTexture>(UTexture::StaticClass());
		Texture->Format = TEXF_RGBA8;
		Texture->Init(PictureSide, PictureSide);
		std::memcpy(&Texture->Mips(0).DataArray(0), Picture().GetBits(), Picture().pixels.size());
		return Texture;
	}();
	return Made;
}

// The calling thread's CPU seconds that Function takes: a pass that another program interrupts
// on this shared machine does not count the time it waited. Every side runs on this thread alone.
template <class F>
double CpuSeconds(F&& Function)
{
	const auto Now = []
	{
		timespec Time;
		clock_gettime(CLOCK_THREAD_CPUTIME_ID, &Time);
		return double(Time.tv_sec) + double(Time.tv_nsec) * 1e-9;
	};
	const double Start = Now();
	Function();
	return Now() - Start;
}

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
	const std::string NativePath = BenchTempPath("native.jpg"), HelperPath = BenchTempPath("helper.jpg");
	const std::u16string HelperWide = Wide(HelperPath);
	// Saved = SaveTexture(Path, Texture), at the default quality of 100.
	const FString Path = appFromUtf8(NativePath.c_str());
	ScriptBuilder Script(UGraphicsManager::StaticClass());
	UProperty* Saved = Script.Local(TEXT("Saved"), CPT_Bool);
	Script.Let(Script.Var(Saved), Script.Call(GraphicsNative(TEXT("SaveTexture")),
	                                      {Script.Str(*Path), Script.Object(PictureTexture()), Script.Omitted()}));
	ScriptRun Run(UGraphicsManager::StaticClass()->GetDefaultObject(), Script.Finish());
	const auto Native = [&]
	{
		const double Seconds = CpuSeconds([&] { Run.Execute(); });
		if (!Run.Get<UBOOL>(Saved))
			State.SkipWithError("SaveTexture failed");
		return Seconds;
	};
	const auto Helpers = [&]
	{
		Gdiplus::Status Result = Gdiplus::Ok;
		const double Seconds = CpuSeconds(
		        [&]
		        {
			        if (bChain)
			        {
				        BitmapHolder Holder;
				        Result = TextureToBitmap(Holder, PictureTexture(), false);
				        if (Result == Gdiplus::Ok)
					        Result = SaveBitmapJpeg(HelperWide.c_str(), Holder, JpegImageFormat, PictureQuality);
			        }
			        else
				        Result = SaveBitmapJpeg(HelperWide.c_str(), Picture(), JpegImageFormat, PictureQuality);
		        });
		if (Result != Gdiplus::Ok)
			State.SkipWithError("the helpers failed");
		return Seconds;
	};
	PairedRatios Pairs({"native", "helpers"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(Native, Helpers));
	Pairs.Report(State, {{"native", "helpers"}});
	std::remove(NativePath.c_str());
	std::remove(HelperPath.c_str());
}

void BM_LoadTexture(benchmark::State& State)
{
	const bool bChain = State.range(0) == 0;
	State.SetLabel(BaselineLabel(State, "beside LoadBitmapFromFile + BitmapToTexture", "beside LoadBitmapFromFile"));
	const std::string FilePath = BenchTempPath("load.jpg");
	const std::u16string FileWide = Wide(FilePath);
	if (SaveBitmapJpeg(FileWide.c_str(), Picture(), JpegImageFormat, PictureQuality) != Gdiplus::Ok)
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
	const auto Native = [&]
	{
		const double Seconds = CpuSeconds([&] { Run.Execute(); });
		UTexture* Made = (UTexture*)Run.Get<UObject*>(Texture);
		if (!Run.Get<UBOOL>(Loaded) || !Made || Made->MaterialUSize() != PictureSide)
			State.SkipWithError("LoadTexture failed");
		// The textures of earlier iterations would pile up otherwise.
		delete Made;
		Run.Get<UObject*>(Texture) = nullptr;
		return Seconds;
	};
	const auto Helpers = [&]
	{
		UTexture* Made = nullptr;
		const double Seconds = CpuSeconds(
		        [&]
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
		        });
		delete Made;
		return Seconds;
	};
	PairedRatios Pairs({"native", "helpers"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(Native, Helpers));
	Pairs.Report(State, {{"native", "helpers"}});
	std::remove(FilePath.c_str());
}
} // namespace

BENCHMARK(BM_SaveTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_LoadTexture)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

int main(int ArgCount, char** Args)
{
	KeepFreedBlocks();
	return RunLinkedBenchmarks(ArgCount, Args);
}
