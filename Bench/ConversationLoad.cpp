// Loading a large conversation file (over 10 MB, over 50,000 events) beside a walk
// of the same image that reads every token the same way, strings converted into
// one reused engine string, and creates no object. The load's extra time is the
// objects: their construction and their fields.
#include <benchmark/benchmark.h>

#include <cstdio>

#include "ConFile.h"
#include "ConFileWriter.h"
#include "LinkedModule.h"

namespace
{
const int32_t DialogueCount = 2000;
const int32_t EventsPerDialogue = 30;

// A text of Length bytes, different for each Seed.
std::string Filler(int Seed, size_t Length)
{
	std::string Text;
	while (Text.size() < Length)
		Text += "Line " + std::to_string(Seed++) + " of the conversation, caf\xE9 au lait. ";
	Text.resize(Length);
	return Text;
}

// Speech mostly, with a choice, a flag event and a jump in every dialogue.
const std::vector<uint8_t>& LargeImage()
{
	static std::vector<uint8_t> Image;
	if (!Image.empty())
		return Image;
	ConFileWriter Writer;
	Writer.Signature().Header(28, {1}).Table(DialogueCount);
	for (int32_t Id = 0; Id < DialogueCount; Id++)
	{
		Writer.Dialogue(Id, "Dialogue" + std::to_string(Id), "Owner").Int(1).FlagRef("Met", true, 3);
		Writer.Int(EventsPerDialogue);
		for (int32_t Index = 0; Index < EventsPerDialogue - 4; Index++)
		{
			Writer.Event(0, "Speaker").Int(Index).String(Filler(Index, 120)).Optional("Listener");
			Writer.String(Filler(Id, 40)).String("").Bool(true).Bool(false).Int(1);
		}
		Writer.Event(1).Skip().Bool(true).Int(2);
		for (int Choice = 0; Choice < 2; Choice++)
			Writer.Skip()
			        .String(Filler(Choice, 60))
			        .Bool(false)
			        .Optional("Label")
			        .Int(Choice)
			        .String("")
			        .String("")
			        .Int(1)
			        .FlagRef("Asked", true, 0);
		Writer.Event(2).Int(1).FlagRef("Done", true, 4);
		Writer.Event(9).String("Label").Int((Id + 1) % DialogueCount);
		Writer.Event(18);
	}
	Image = Writer.Image();
	return Image;
}

// The walk: the records' tokens in order, read as the reader reads them.
class Walker
{
public:
	explicit Walker(const std::vector<uint8_t>& Image) : Raw(Image.data(), Image.data() + Image.size()) {}

	void Run()
	{
		Raw.Skip(26);
		Int();
		Raw.Skip(8);
		String();
		Raw.Skip(8);
		String();
		String();
		String();
		Ints();
		String();
		Raw.Skip(4);
		for (INT Count = Count4(); Count > 0; Count--)
			Dialogue();
	}

	bool AtEnd() const { return Raw.AtEnd(); }

	INT Sum = 0;

private:
	INT Int() { return Sum += Reader.ReadInt(Raw), Sum; }
	INT Count4()
	{
		INT Count = Reader.ReadInt(Raw);
		Raw.CheckCount(Count);
		return Count;
	}
	void String() { Reader.ReadFString(Raw, Text); }
	void Optional() { Reader.ReadOptionalFString(Raw, Text); }
	void Ints()
	{
		for (INT Count = Count4(); Count > 0; Count--)
			Int();
	}
	void FlagRefs()
	{
		for (INT Count = Count4(); Count > 0; Count--)
		{
			Raw.Skip(4);
			String();
			Int();
			Int();
		}
	}
	void Dialogue()
	{
		Raw.Skip(4);
		Int();
		String();
		String();
		Raw.Skip(8);
		String();
		Raw.Skip(8);
		String();
		Optional();
		Int();
		String();
		for (int Bool = 0; Bool < 10; Bool++)
			Int();
		Int();
		FlagRefs();
		for (INT Count = Count4(); Count > 0; Count--)
			Event();
	}
	void Event()
	{
		Raw.Skip(8);
		INT Type = Reader.ReadInt(Raw);
		String();
		switch (Type)
		{
		case 0:
			Int();
			String();
			Optional();
			String();
			String();
			Int();
			Int();
			Int();
			break;
		case 1:
			Raw.Skip(4);
			Int();
			for (INT Count = Count4(); Count > 0; Count--)
			{
				Raw.Skip(4);
				String();
				Int();
				Optional();
				if (Text.Len())
					Int();
				String();
				String();
				FlagRefs();
			}
			break;
		case 2:
			FlagRefs();
			break;
		case 9:
			String();
			Int();
			break;
		case 18:
			break;
		default:
			std::abort(); // the image holds no other kind
		}
	}

	RawReader Raw;
	ConObjectReader Reader;
	FString Text;
};

void Load(benchmark::State& State)
{
	const std::vector<uint8_t>& Image = LargeImage();
	INT Dialogs = 0;
	for (auto _ : State)
	{
		ConFile File(ConPath(u"large.con"), Image.data(), INT(Image.size()));
		UConFileHeader* Header = nullptr;
		ConDialogueList List;
		if (File.ReadHeader(Header) != ConStatusOk || File.ReadDialogs(List) != ConStatusOk)
			State.SkipWithError("the image does not read");
		Dialogs = INT(List.size());
	}
	State.counters["MB"] = double(Image.size()) / 1e6;
	State.counters["events"] = double(DialogueCount) * EventsPerDialogue;
	State.counters["dialogs"] = Dialogs;
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Image.size()));
}

void Walk(benchmark::State& State)
{
	const std::vector<uint8_t>& Image = LargeImage();
	for (auto _ : State)
	{
		Walker Walk(Image);
		Walk.Run();
		// As the load's status says for it: every byte was taken by a token.
		if (!Walk.AtEnd())
			State.SkipWithError("the walk ends before the image does");
		benchmark::DoNotOptimize(Walk.Sum);
	}
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Image.size()));
}

// The module never frees conversation objects, and a load runs on a heap that has
// not been through the frees of an earlier one: the objects of every iteration
// stay, so the run is kept to a fixed number of loads.
BENCHMARK(Load)->Unit(benchmark::kMillisecond)->Iterations(8)->Repetitions(3);
BENCHMARK(Walk)->Unit(benchmark::kMillisecond)->Repetitions(3);

// The console report, then the ratio of the two means.
class RatioReporter : public benchmark::ConsoleReporter
{
public:
	RatioReporter() : ConsoleReporter(OO_Tabular) {}
	void ReportRuns(const std::vector<Run>& Runs) override
	{
		ConsoleReporter::ReportRuns(Runs);
		for (const Run& Each : Runs)
			if (Each.run_type == Run::RT_Aggregate && Each.aggregate_name == "mean")
				(Each.run_name.function_name == "Load" ? LoadTime : WalkTime) = Each.GetAdjustedRealTime();
	}
	void Finalize() override
	{
		ConsoleReporter::Finalize();
		if (LoadTime > 0 && WalkTime > 0)
			std::printf("Load / Walk: %.2f (goal: at most 2)\n", LoadTime / WalkTime);
	}

private:
	double LoadTime = 0, WalkTime = 0;
};
} // namespace

int main(int ArgCount, char** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	benchmark::Initialize(&ArgCount, Args);
	RatioReporter Reporter;
	benchmark::RunSpecifiedBenchmarks(&Reporter);
	benchmark::Shutdown();
	return 0;
}
