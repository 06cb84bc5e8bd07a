// Garbage collection through the CollectGarbage native, at 100,000 objects and at 4
// and 16 times as many, half of them unreachable. Each iteration collects one fresh
// set of the larger size and as many fresh sets of the smaller size as make the
// same number of objects, and keeps the ratio of their times, large/small: 1 is
// linear. The report gives the median ratio with the 10th and 90th percentiles as
// its spread (PairedRatios.h), and each side's seconds.
// Besides 1x against 4x and 16x, 4x against 16x shows how the time grows once
// neither set fits in the processor's caches; 100,000 objects do, between the
// collector's walks over them.
//
// The reachable half is a chain from one native object, each also referring back
// to one made a little before it, as objects made together refer to each other;
// each unreachable object refers to the next one and into the reachable half, so
// that neither its references nor those into it keep it. The two halves alternate
// in the object table.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "BenchMain.h"
#include "PairedRatios.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UObjectManager.h"

namespace
{
const INT BaseObjects = 100000;
// How far back in the chain each reachable object's second reference points.
const size_t BackReference = 16;

typedef std::chrono::steady_clock Clock;

class UBenchNode : public UObject
{
	DECLARE_CLASS(UBenchNode, UObject)
public:
	UBenchNode() {}
	void StaticConstructor()
	{
		StaticClass()->AddProperty(TEXT("Next"), CPT_Object, offsetof(UBenchNode, Next));
		StaticClass()->AddProperty(TEXT("Other"), CPT_Object, offsetof(UBenchNode, Other));
	}

	UObject* Next;
	UObject* Other;
};

IMPLEMENT_CLASS(UBenchNode, 0, "GarbageBench")

// One name per position, made once, so that repeated sets do not grow the name table.
const std::vector<FName>& NodeNames()
{
	static const std::vector<FName> Names = []
	{
		std::vector<FName> Made;
		for (INT Index = 0; Index < 16 * BaseObjects; Index++)
		{
			char Text[32];
			std::snprintf(Text, sizeof(Text), "Node%d", Index);
			Made.push_back(FName(*appFromUtf8(Text), FNAME_Add));
		}
		return Made;
	}();
	return Names;
}

// Count objects, the first Count / 2 in creation order reachable; returns the root.
UBenchNode* BuildSet(INT Count)
{
	const std::vector<FName>& Names = NodeNames();
	UObject* Outer = UObject::GetTransientPackage();
	std::vector<UBenchNode*> Reachable;
	Reachable.reserve(Count / 2);
	UBenchNode* LastGarbage = nullptr;
	for (INT Index = 0; Index < Count / 2; Index++)
	{
		UBenchNode* Kept = ConstructObject<UBenchNode>(UBenchNode::StaticClass(), Outer, Names[2 * Index]);
		Kept->Next = nullptr;
		Kept->Other = Reachable.size() < BackReference ? nullptr : Reachable[Reachable.size() - BackReference];
		if (!Reachable.empty())
			Reachable.back()->Next = Kept;
		Reachable.push_back(Kept);
		UBenchNode* Garbage = ConstructObject<UBenchNode>(UBenchNode::StaticClass(), Outer, Names[2 * Index + 1]);
		Garbage->Next = LastGarbage;
		Garbage->Other = Kept;
		LastGarbage = Garbage;
	}
	Reachable.front()->SetFlags(RF_Native);
	return Reachable.front();
}

// The collection as script makes it: CollectGarbage(0), which keeps native objects.
class ScriptCollection
{
public:
	ScriptCollection()
	{
		UClass* Class = UObjectManager::StaticClass();
		ScriptBuilder Script(Class);
		Script.Do(Script.Call(FindOrDeclareNative(Class, TEXT("CollectGarbage")), {Script.Int(0)}));
		Function = Script.Finish();
	}
	void Run()
	{
		ScriptRun Call(UObjectManager::StaticClass()->GetDefaultObject(), Function);
		Call.Execute();
	}

private:
	UFunction* Function;
};

// Writes a block larger than the last-level cache, so that a set just built is no
// more in the cache than a larger one: a collection finds its objects in memory.
void EvictCaches()
{
	static std::vector<BYTE> Block(64 << 20);
	for (size_t At = 0; At < Block.size(); At += 64)
		Block[At]++;
	benchmark::ClobberMemory();
}

// Builds a set of Count objects, times the collection of its garbage, and frees the rest.
double CollectSet(ScriptCollection& Collection, INT Count)
{
	UBenchNode* Root = BuildSet(Count);
	EvictCaches();
	const Clock::time_point Start = Clock::now();
	Collection.Run();
	const double Seconds = std::chrono::duration<double>(Clock::now() - Start).count();
	Root->ClearFlags(RF_Native);
	UObject::CollectGarbage(RF_Native);
	return Seconds;
}

// Args: how many times 100,000 objects the smaller set has, and the larger.
void CollectBeside(benchmark::State& State)
{
	const INT Small = INT(State.range(0)) * BaseObjects;
	const INT Large = INT(State.range(1)) * BaseObjects;
	const INT Sets = Large / Small;
	ScriptCollection Collection;
	NodeNames();
	// The first collection of a size grows the collector's tables; it is not timed.
	CollectSet(Collection, Large);
	const auto LargeSet = [&]
	{
		return CollectSet(Collection, Large);
	};
	const auto SmallSets = [&]
	{
		double Seconds = 0.0;
		for (INT Set = 0; Set < Sets; Set++)
			Seconds += CollectSet(Collection, Small);
		return Seconds;
	};
	PairedRatios Pairs({"large", "small"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(LargeSet, SmallSets));
	State.SetItemsProcessed(State.iterations() * Large);
	Pairs.Report(State, {{"large", "small"}});
}
} // namespace

BENCHMARK(CollectBeside)
        ->Args({1, 1})
        ->Args({1, 4})
        ->Args({1, 16})
        ->Args({4, 16})
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);

int main(int ArgCount, char** Args)
{
	return RunLinkedBenchmarks(ArgCount, Args);
}
