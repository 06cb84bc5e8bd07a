// SaveLevel then LoadUnrealPackage of a level of 10,000 actors, and of levels of 4 and
// 16 times as many, through the natives as script calls them. Each iteration saves and
// loads the larger level once and then the level of 10,000 as many times as make the
// same number of actors, and keeps the ratio of their times, large/small: 1 is linear.
// The report gives the median ratio with the 10th and 90th percentiles as its spread
// (PairedRatios.h), and the time per actor at each size. The loaded objects are freed
// between runs, outside the times, and each level is saved and loaded once before the
// timed runs.
//
// Half the actors are pawns and half AI controllers, each pawn possessed by a
// controller of its own and anchored to the pawn before it, so that every actor
// refers to others as well as to its level, its level info and its volume.
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "Engine.h"
#include "PairedRatios.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UGameManager.h"
#include "UPackageManager.h"

namespace
{
const INT BaseActors = 10000;

typedef std::chrono::steady_clock Clock;

// A folder of the run's own for the level files, removed with them at the end. It
// lies in memory where the system has a memory file system, so that the times are
// the save's and the load's and not the disk's, whose flush of each saved file
// varies by tens of milliseconds.
struct ScratchFolder
{
	ScratchFolder()
	{
		const char* Temp = getenv("TMPDIR");
		const std::string Root = std::filesystem::is_directory("/dev/shm") ? "/dev/shm" : Temp && *Temp ? Temp : "/tmp";
		Path = Root + "/LevelSaveLoad.XXXXXX";
		if (!mkdtemp(Path.data()))
			std::abort();
	}
	~ScratchFolder() { std::filesystem::remove_all(Path); }

	std::string Path;
};

const std::string& ScratchPath()
{
	static const ScratchFolder Folder;
	return Folder.Path;
}

// A level of Actors actors in a package of its own, and the script that saves it to
// its file and loads the file back.
class BenchLevel
{
public:
	explicit BenchLevel(INT Actors)
	{
		const std::string Name = "LevelBench" + std::to_string(Actors);
		Level = new (UObject::CreatePackage(nullptr, *appFromUtf8(Name.c_str()))) ULevel(nullptr);
		APawn* Previous = nullptr;
		while (Level->Actors.Num() + 2 <= Actors)
		{
			APawn* Pawn = (APawn*)Level->SpawnActor(APawn::StaticClass());
			AController* Controller = (AController*)Level->SpawnActor(AAIController::StaticClass());
			Pawn->Controller = Controller;
			Controller->Pawn = Pawn;
			Pawn->Anchor = Previous;
			Previous = Pawn;
		}
		if (Level->Actors.Num() < Actors)
			Level->SpawnActor(AActor::StaticClass());
		Path = appFromUtf8((ScratchPath() + "/Saved" + Name + ".unr").c_str());

		UClass* Managers = UGameManager::StaticClass();
		ScriptBuilder Save(Managers);
		Save.Do(Save.Call(FindOrDeclareNative(Managers, TEXT("SaveLevel")), {Save.Object(Level), Save.Str(*Path)}));
		SaveRun = std::make_unique<ScriptRun>(Managers->GetDefaultObject(), Save.Finish());
		UClass* Packages = UPackageManager::StaticClass();
		ScriptBuilder Load(Packages);
		Loaded = Load.Local(TEXT("Loaded"), CPT_Object);
		Load.Let(Load.Var(Loaded),
		        Load.Call(FindOrDeclareNative(Packages, TEXT("LoadUnrealPackage")), {Load.Str(*Path), Load.Int(0)}));
		LoadRun = std::make_unique<ScriptRun>(Packages->GetDefaultObject(), Load.Finish());
		// The first run grows the object table, its hash and the heap for a level this
		// large; the timed runs find them grown.
		SaveAndLoad();
	}

	INT ActorCount() const { return Level->Actors.Num(); }

	// Saves and loads the level; the seconds it took. The loaded package is freed after.
	double SaveAndLoad()
	{
		const Clock::time_point Start = Clock::now();
		SaveRun->Execute();
		LoadRun->Execute();
		const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
		UPackage* Package = (UPackage*)LoadRun->Get<UObject*>(Loaded);
		if (!Package || Package == Level->GetOuter())
			std::abort(); // the file names a package of its own
		Free(Package);
		return Seconds;
	}

private:
	// The file holds the level and its actors, so they are all the package holds.
	void Free(UPackage* Package) const
	{
		UObject::ResetLoaders(Package, 0, 1);
		ULevel* Copy = (ULevel*)UObject::StaticFindObjectFast(ULevel::StaticClass(), Package, Level->GetFName());
		if (!Copy || Copy->Actors.Num() != Level->Actors.Num())
			std::abort();
		for (AActor* Actor : Copy->Actors)
			delete Actor;
		delete Copy;
		delete Package;
	}

	ULevel* Level;
	FString Path;
	UProperty* Loaded;
	std::unique_ptr<ScriptRun> SaveRun;
	std::unique_ptr<ScriptRun> LoadRun;
};

BenchLevel& LevelOf(INT Actors)
{
	static std::vector<std::unique_ptr<BenchLevel>> Levels;
	for (std::unique_ptr<BenchLevel>& Level : Levels)
		if (Level->ActorCount() == Actors)
			return *Level;
	Levels.push_back(std::make_unique<BenchLevel>(Actors));
	return *Levels.back();
}

void SaveAndLoadBeside(benchmark::State& State)
{
	const INT Times = INT(State.range(0));
	BenchLevel& Small = LevelOf(BaseActors);
	BenchLevel& Large = LevelOf(BaseActors * Times);
	const auto LargeLevel = [&]
	{
		return Large.SaveAndLoad();
	};
	const auto SmallLevels = [&]
	{
		double Seconds = 0.0;
		for (INT Run = 0; Run < Times; Run++)
			Seconds += Small.SaveAndLoad();
		return Seconds;
	};
	PairedRatios Pairs({"large", "small"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(LargeLevel, SmallLevels));
	State.SetItemsProcessed(State.iterations() * BaseActors * Times);
	Pairs.Report(State, {{"large", "small"}});
	// Each side saves and loads the same number of actors in an iteration.
	for (const std::string Side : {"large", "small"})
		State.counters[Side + "_ns_per_actor"] = State.counters[Side + "_s"] / (BaseActors * Times) * 1e9;
}
} // namespace

BENCHMARK(SaveAndLoadBeside)->Arg(1)->Arg(4)->Arg(16)->UseManualTime()->Unit(benchmark::kMillisecond)->MinTime(4.0);

int main(int ArgCount, char** Args)
{
	// The heap keeps what a freed level held, as a running game's does, so that a run
	// takes its memory from the heap and not as fresh pages that the system must clear:
	// the runs time the save and the load, not the kernel.
	mallopt(M_TRIM_THRESHOLD, 1 << 30);
	mallopt(M_MMAP_THRESHOLD, 1 << 30);
	return RunLinkedBenchmarks(ArgCount, Args);
}
