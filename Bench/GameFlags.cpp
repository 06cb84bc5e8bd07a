// The flag store beside a plain std::map holding the same keys, both timed in every
// iteration: storing and looking up 10,000 flags, and a packed export plus import of them.
// The counters give the median of the ratios store/plain and their spread.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "PairedRatios.h"
#include "UGameFlags.h"

namespace
{
// Four digits are enough to number the flags 0000 to 9999, so each name has the same length of 23
// characters and fits the 32-byte buffer in Inputs.
const int FlagCount = 10000;

struct PlainFlag
{
	std::u16string Id;
	INT Value;
	INT Expiration;
};

typedef std::map<std::u16string, PlainFlag> PlainMap;

// The names script uses, in mixed case, with the plain map's keys (the same
// names lower-cased) and one shuffled order of visits for both.
struct Inputs
{
	// Ids and Keys run in parallel: the same index names the same flag in both, and Order holds
	// those indices.
	std::vector<FString> Ids;
	std::vector<std::u16string> Keys;
	std::vector<int> Order;

	Inputs()
	{
		for (int Index = 0; Index < FlagCount; Index++)
		{
			char Narrow[32];
			// Index 20 gives "Mission03_FlagSeen_0020", since 20 % 17 is 3. The number at the end
			// keeps the names unique.
			std::snprintf(Narrow, sizeof(Narrow), "Mission%02d_FlagSeen_%04d", Index % 17, Index);
			std::u16string Id(Narrow, Narrow + std::char_traits<char>::length(Narrow));
			// The mixed-case name has to be stored first, because the transform below lowers Id in
			// place.
			Ids.emplace_back(Id.c_str());
			std::transform(Id.begin(), Id.end(), Id.begin(),
			        [](char16_t Unit) { return Unit >= u'A' && Unit <= u'Z' ? char16_t(Unit + 32) : Unit; });
			Keys.push_back(Id);
			Order.push_back(Index);
		}
		// The fixed seed repeats the same shuffle on each run, and visiting out of order keeps
		// either side from gaining by sorted input.
		std::shuffle(Order.begin(), Order.end(), std::mt19937(7));
	}
};

const Inputs& GetInputs()
{
	static Inputs Made;
	return Made;
}

void FillStore()
{
	const Inputs& In = GetInputs();
	GameFlagMap& Store = GetGameFlagMap();
	Store.DeleteAll();
	FFlag Flag;
	for (int Index : In.Order)
	{
		Flag.Id = In.Ids[Index];
		// The products reach 9999 * 977 = 9,769,023, so the plain export writes values of one byte
		// (flag 0), two bytes (flags 1 to 67) and three bytes (from flag 68, 66,436).
		Flag.Value = Index * 977;
		Flag.Expiration = Index % 5;
		Store.Set(Flag);
	}
}

void FillPlain(PlainMap& Map)
{
	const Inputs& In = GetInputs();
	// Clearing first makes each pass insert new nodes instead of overwriting the ones left by the
	// pass before.
	Map.clear();
	for (int Index : In.Order)
		Map[In.Keys[Index]] = PlainFlag{In.Keys[Index], Index * 977, Index % 5};
}

void Set(benchmark::State& State)
{
	PlainMap Map;
	PairedRatios Pairs({"store", "plain"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time([] { FillStore(); }, [&] { FillPlain(Map); }));
	Pairs.Report(State, {{"store", "plain"}});
	State.SetItemsProcessed(State.iterations() * FlagCount);
}

void Get(benchmark::State& State)
{
	const Inputs& In = GetInputs();
	// Both containers are filled ahead of the loop, so only lookups and the copying of records are
	// timed.
	FillStore();
	const GameFlagMap& Store = GetGameFlagMap();
	PlainMap Map;
	FillPlain(Map);
	FFlag Got;
	PlainFlag PlainGot;
	PairedRatios Pairs({"store", "plain"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(
		        [&]
		        {
			        for (int Index : In.Order)
			        {
				        // The store is asked with the mixed-case name, while the plain map gets a
				        // key lowered in advance and pays nothing for lowering here.
				        if (const FFlag* Found = Store.Find(In.Ids[Index]))
					        Got = *Found;
				        // Without this the compiler could drop the copied record as unused.
				        benchmark::DoNotOptimize(Got.Value);
			        }
		        },
		        [&]
		        {
			        for (int Index : In.Order)
			        {
				        PlainMap::const_iterator Found = Map.find(In.Keys[Index]);
				        if (Found != Map.end())
					        PlainGot = Found->second;
				        benchmark::DoNotOptimize(PlainGot.Value);
			        }
		        }));
	Pairs.Report(State, {{"store", "plain"}});
	State.SetItemsProcessed(State.iterations() * FlagCount);
}

// The same records written and read back over the plain map, directly.
void PlainExportImport(PlainMap& Map, std::vector<BYTE>& Packed)
{
	// The vector keeps its capacity when cleared, so later passes append without growing it.
	Packed.clear();
	for (const PlainMap::value_type& Entry : Map)
	{
		const PlainFlag& Flag = Entry.second;
		// A record is the Id at one byte a character, a code, the value and the expiration. The Id
		// has no length or terminator: its characters must lie above 0x20, so that a code of 0 to
		// 3 marks its end.
		for (char16_t Unit : Flag.Id)
			Packed.push_back(BYTE(Unit));
		const DWORD Value = DWORD(Flag.Value);
		// The code is the number of value bytes less one. 66,436 is 0x010384, which gives code 2
		// and the bytes 84 03 01, lowest first. A negative value becomes a large DWORD and takes
		// all four.
		const BYTE Code = Value > 0xFFFFFF ? 3 : Value > 0xFFFF ? 2 : Value > 0xFF ? 1 : 0;
		Packed.push_back(Code);
		for (int Byte = 0; Byte <= Code; Byte++)
			Packed.push_back(BYTE(Value >> (8 * Byte)));
		Packed.push_back(BYTE(Flag.Expiration));
	}
	Map.clear();
	size_t At = 0;
	while (At < Packed.size())
	{
		const size_t IdStart = At;
		while (At < Packed.size() && Packed[At] > 0x20)
			At++;
		const size_t IdEnd = At;
		// After the code there must be Code + 1 value bytes and one expiration byte, hence the +
		// 2. A record cut short ends the import, and those read before it stay in the map.
		if (At == Packed.size() || Packed[At] > 3 || Packed.size() - At - 1 < size_t(Packed[At]) + 2)
			break;
		const int Code = Packed[At++];
		DWORD Value = 0;
		for (int Byte = 0; Byte <= Code; Byte++)
			Value |= DWORD(Packed[At++]) << (8 * Byte);
		std::u16string Id(Packed.begin() + IdStart, Packed.begin() + IdEnd);
		std::u16string Key = Id;
		std::transform(Key.begin(), Key.end(), Key.begin(),
		        [](char16_t Unit) { return Unit >= u'A' && Unit <= u'Z' ? char16_t(Unit + 32) : Unit; });
		// Taking the expiration byte moves At to the start of the next record's Id.
		Map[Key] = PlainFlag{Id, INT(Value), Packed[At++]};
	}
}

void ExportImport(benchmark::State& State)
{
	FillStore();
	GameFlagMap& Store = GetGameFlagMap();
	TArray<BYTE> Packed;
	PlainMap Map;
	FillPlain(Map);
	std::vector<BYTE> PlainPacked;
	PairedRatios Pairs({"store", "plain"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(
		        [&]
		        {
			        // Import reads the bytes that Export has just written, so the order matters.
			        Store.Export(Packed);
			        Store.Import(Packed.GetTypedData(), DWORD(Packed.Num()));
		        },
		        [&] { PlainExportImport(Map, PlainPacked); }));
	Pairs.Report(State, {{"store", "plain"}});
	State.SetItemsProcessed(State.iterations() * FlagCount);
}
} // namespace

BENCHMARK(Set)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(Get)->Unit(benchmark::kMicrosecond)->UseManualTime();
BENCHMARK(ExportImport)->Unit(benchmark::kMicrosecond)->UseManualTime();

int main(int ArgCount, char** Args)
{
	return RunLinkedBenchmarks(ArgCount, Args);
}
