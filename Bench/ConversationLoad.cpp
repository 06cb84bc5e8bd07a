// Loading a large conversation file (over 10 MB, over 50,000 events) beside two baselines,
// all three timed in every iteration:
// - the floor: the same objects, strings and arrays made through the engine's construction
//   path and the platform's text conversion directly, following a plan taken from one load,
//   with no reader between; load / floor is the cost of the module's own reading;
// - the walk: the image read token by token as the reader reads it, every string converted
//   into one reused engine string, no object made; floor / walk is the cost of the engine's
//   objects, names and string storage above reading the bytes.
// Each side runs in a child process of its own, so that each starts from the same state: the
// names and the heap of the process as the floor's plan left them, and memory it has not
// touched, as the module's first load has. What a side makes goes with its child: names would
// otherwise pile up, and every later load would probe a larger name table than the one before.
//
// Instruction counts, which noise cannot move: under callgrind one iteration outlasts the
// minimum time, so a single one runs, and in the output of each child callgrind_annotate
// --inclusive=yes gives the count of its side (LoadOnce, FloorOnce or WalkOnce):
//     valgrind --tool=callgrind --callgrind-out-file=load.%p build/default/bench/ConversationLoad
#include <benchmark/benchmark.h>

#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "BenchMain.h"
#include "ConFile.h"
#include "ConFileWriter.h"
#include "PairedRatios.h"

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

// One step of the floor. Objects are numbered in the order of their steps; a step that fills
// a field names the object that holds it (Owner) and the field's offset in it.
struct FloorStep
{
	enum EKind
	{
		MakeObject, // an object of Class; unless Owner is -1, appended to Owner's array at Offset
		MakeArray,  // room for Count elements of ElementSize, which the next objects fill
		MakeValues, // Count zero elements of ElementSize
		MakeString, // Count bytes of the plan's texts from Text on, converted from the ANSI code page
	};
	EKind Kind;
	UClass* Class;
	INT Owner;
	INT Offset;
	INT Count;
	INT ElementSize;
	size_t Text;
};

// The floor: the steps of one load, in the reader's order, and the texts of its strings.
struct FloorPlan
{
	std::vector<FloorStep> Steps;
	std::vector<char> Texts;
	size_t ObjectCount = 0; // of the steps, those that make objects

	template <class T>
	static T& Field(const std::vector<UObject*>& Objects, const FloorStep& Step)
	{
		return *(T*)((BYTE*)Objects[Step.Owner] + Step.Offset);
	}

	void Build(std::vector<UObject*>& Made) const
	{
		Made.clear();
		for (const FloorStep& Step : Steps)
			switch (Step.Kind)
			{
			case FloorStep::MakeObject:
			{
				UObject* Object = ConstructObject<UObject>(Step.Class, GSys, NAME_None, RF_HalvrinNative);
				if (Step.Owner >= 0)
				{
					FArray& Array = Field<FArray>(Made, Step);
					((UObject**)Array.GetData())[Array.Add(1, sizeof(UObject*))] = Object;
				}
				Made.push_back(Object);
				break;
			}
			case FloorStep::MakeArray:
				Field<FArray>(Made, Step).Empty(Step.ElementSize, Step.Count);
				break;
			case FloorStep::MakeValues:
			{
				FArray& Array = Field<FArray>(Made, Step);
				Array.Empty(Step.ElementSize, Step.Count);
				Array.AddZeroed(Step.ElementSize, Step.Count);
				break;
			}
			case FloorStep::MakeString:
			{
				// One allocation for the text and its terminator, as the reader makes it.
				TArray<TCHAR>& Chars = Field<FString>(Made, Step).GetCharArray();
				Chars.Empty(Step.Count + 1);
				Chars.FArray::Add(Step.Count + 1, sizeof(TCHAR));
				if (Step.Count)
					MultiByteToWideChar(CP_ACP, 0, &Texts[Step.Text], Step.Count, Chars.GetTypedData(), Step.Count);
				Chars.GetTypedData()[Step.Count] = 0;
				break;
			}
			}
	}
};

// Takes the floor's plan from the objects of a load: each record's object, then its strings
// and arrays in file order, each child's steps where its record lies. It knows only the kinds
// of record the large image holds.
class FloorPlanner
{
public:
	FloorPlanner(UConFileHeader* Header, const ConDialogueList& Dialogues)
	{
		const INT Self = Object(Header, -1, nullptr);
		String(Self, Header->Text3);
		String(Self, Header->Text5);
		String(Self, Header->Text6);
		String(Self, Header->Text7);
		Values(Self, Header->Missions, sizeof(INT));
		for (UConDialogue* Dialogue : Dialogues)
			PlanDialogue(Dialogue);
	}

	// True when Made, from the plan's Build, holds objects of the load's classes with the
	// same strings and arrays.
	bool Matches(const std::vector<UObject*>& Made) const
	{
		if (Made.size() != Loaded.size())
			return false;
		size_t Number = 0;
		for (const FloorStep& Step : Plan.Steps)
		{
			bool bSame = false;
			switch (Step.Kind)
			{
			case FloorStep::MakeObject:
				bSame = Made[Number]->GetClass() == Loaded[Number]->GetClass();
				Number++;
				break;
			case FloorStep::MakeArray:
			case FloorStep::MakeValues:
				bSame = FloorPlan::Field<FArray>(Made, Step).Num() == FloorPlan::Field<FArray>(Loaded, Step).Num();
				break;
			case FloorStep::MakeString:
				bSame = SameString(FloorPlan::Field<FString>(Made, Step), FloorPlan::Field<FString>(Loaded, Step));
				break;
			}
			if (!bSame)
				return false;
		}
		return true;
	}

	FloorPlan Plan;

private:
	static bool SameString(const FString& First, const FString& Second)
	{
		const TArray<TCHAR>& A = First.GetCharArray();
		const TArray<TCHAR>& B = Second.GetCharArray();
		return A.Num() == B.Num() && std::memcmp(A.GetTypedData(), B.GetTypedData(), A.Num() * sizeof(TCHAR)) == 0;
	}

	INT OffsetIn(INT Owner, const void* Field) const { return INT((const BYTE*)Field - (const BYTE*)Loaded[Owner]); }

	void Add(FloorStep::EKind Kind, INT Owner, const void* Field, INT Count, INT ElementSize, size_t Text = 0)
	{
		Plan.Steps.push_back({Kind, nullptr, Owner, OffsetIn(Owner, Field), Count, ElementSize, Text});
	}

	INT Object(UObject* Object, INT Owner, const FArray* Array)
	{
		const INT Offset = Array ? OffsetIn(Owner, Array) : 0;
		Plan.Steps.push_back({FloorStep::MakeObject, Object->GetClass(), Owner, Offset, 0, 0, 0});
		Loaded.push_back(Object);
		return INT(Loaded.size() - 1);
	}

	// The image's text is Latin-1, which Windows-1252 maps to the same units.
	void String(INT Owner, const FString& Field)
	{
		const size_t Start = Plan.Texts.size();
		for (const TCHAR* Unit = *Field; *Unit; Unit++)
		{
			if (*Unit > 0xFF || (*Unit >= 0x80 && *Unit < 0xA0))
				std::abort(); // the large image holds Latin-1 text only
			Plan.Texts.push_back(char(*Unit));
		}
		Add(FloorStep::MakeString, Owner, &Field, Field.Len(), 0, Start);
	}

	void Array(INT Owner, const FArray& Field, INT ElementSize)
	{
		Add(FloorStep::MakeArray, Owner, &Field, Field.Num(), ElementSize);
	}

	void Values(INT Owner, const FArray& Field, INT ElementSize)
	{
		Add(FloorStep::MakeValues, Owner, &Field, Field.Num(), ElementSize);
	}

	void PlanFlagRefs(INT Owner, const TArray<UConFlagRef*>& FlagRefs)
	{
		Array(Owner, FlagRefs, sizeof(UConFlagRef*));
		for (UConFlagRef* FlagRef : FlagRefs)
			String(Object(FlagRef, Owner, &FlagRefs), FlagRef->Text1);
	}

	void PlanDialogue(UConDialogue* Dialogue)
	{
		const INT Self = Object(Dialogue, -1, nullptr);
		String(Self, Dialogue->Name);
		String(Self, Dialogue->Text3);
		String(Self, Dialogue->Text5);
		String(Self, Dialogue->Text7);
		String(Self, Dialogue->OwnerName);
		String(Self, Dialogue->Text9);
		PlanFlagRefs(Self, Dialogue->FlagRefs);
		Array(Self, Dialogue->Events, sizeof(UConEvent*));
		for (UConEvent* Event : Dialogue->Events)
			PlanEvent(Object(Event, Self, &Dialogue->Events), Event);
	}

	void PlanEvent(INT Self, UConEvent* Event)
	{
		String(Self, Event->CommonText);
		switch (Event->EventType)
		{
		case ET_Speech:
		{
			UConEventSpeech* Speech = (UConEventSpeech*)Event;
			String(Self, Speech->Text2);
			String(Self, Speech->Text3);
			String(Self, Speech->Text4);
			String(Self, Speech->Text5);
			break;
		}
		case ET_Choice:
		{
			UConEventChoice* Choice = (UConEventChoice*)Event;
			Array(Self, Choice->Choices, sizeof(UConChoice*));
			for (UConChoice* Each : Choice->Choices)
				PlanChoice(Object(Each, Self, &Choice->Choices), Each);
			break;
		}
		case ET_SetFlag:
			PlanFlagRefs(Self, ((UConEventSetFlag*)Event)->FlagRefs);
			break;
		case ET_Jump:
			String(Self, ((UConEventJump*)Event)->Text1);
			break;
		case ET_End:
			break;
		default:
			std::abort(); // the large image holds no other kind
		}
	}

	void PlanChoice(INT Self, UConChoice* Choice)
	{
		String(Self, Choice->Text1);
		String(Self, Choice->Text2);
		String(Self, Choice->Text5);
		String(Self, Choice->Text6);
		PlanFlagRefs(Self, Choice->FlagRefs);
	}

	std::vector<UObject*> Loaded; // the load's objects, in the order of their steps
};

// Child processes. What a child makes, objects and names, goes with it, so that every child
// starts from the state of this process: the names and heap it has after start-up, and
// memory it has not touched, as before the module's first load.

void WriteAll(int File, const void* Bytes, size_t Count)
{
	for (const char* At = (const char*)Bytes; Count;)
	{
		const ssize_t Written = write(File, At, Count);
		if (Written <= 0)
			_exit(1);
		At += Written;
		Count -= size_t(Written);
	}
}

template <class T>
void WriteVector(int File, const std::vector<T>& Values)
{
	const size_t Count = Values.size();
	WriteAll(File, &Count, sizeof(Count));
	WriteAll(File, Values.data(), Count * sizeof(T));
}

template <class T>
size_t ReadVector(const std::vector<char>& Bytes, size_t At, std::vector<T>& Values)
{
	size_t Count = 0;
	if (Bytes.size() - At < sizeof(Count))
		std::abort(); // the child wrote the whole vector
	std::memcpy(&Count, Bytes.data() + At, sizeof(Count));
	At += sizeof(Count);
	if ((Bytes.size() - At) / sizeof(T) < Count)
		std::abort();
	Values.resize(Count);
	std::memcpy(Values.data(), Bytes.data() + At, Count * sizeof(T));
	return At + Count * sizeof(T);
}

// The child takes a copy of every page it can write before the work starts, so that the
// work pays for no copy on write, which a process of its own would not.
void OwnWritablePages()
{
	FILE* Maps = std::fopen("/proc/self/maps", "r");
	if (!Maps)
		_exit(1);
	const uintptr_t Page = uintptr_t(sysconf(_SC_PAGESIZE));
	unsigned long Start = 0, End = 0;
	char Permissions[8];
	char Line[512];
	while (std::fgets(Line, sizeof(Line), Maps))
		if (std::sscanf(Line, "%lx-%lx %7s", &Start, &End, Permissions) == 3 && std::strcmp(Permissions, "rw-p") == 0)
			for (uintptr_t At = Start; At < End; At += Page)
			{
				volatile char* Byte = (volatile char*)At;
				*Byte = *Byte;
			}
	std::fclose(Maps);
}

// Runs Work(File) in a child process and answers what the child wrote to File.
template <class F>
std::vector<char> InChild(F&& Work)
{
	int Pipe[2];
	if (pipe(Pipe) != 0)
		std::abort();
	const pid_t Child = fork();
	if (Child < 0)
		std::abort();
	if (Child == 0)
	{
		close(Pipe[0]);
		OwnWritablePages();
		Work(Pipe[1]);
		_exit(0);
	}
	close(Pipe[1]);
	std::vector<char> Bytes;
	char Buffer[1 << 16];
	for (ssize_t Count; (Count = read(Pipe[0], Buffer, sizeof(Buffer))) > 0;)
		Bytes.insert(Bytes.end(), Buffer, Buffer + Count);
	close(Pipe[0]);
	int Status = 0;
	if (waitpid(Child, &Status, 0) != Child || !WIFEXITED(Status) || WEXITSTATUS(Status) != 0)
		std::abort();
	return Bytes;
}

// Runs Side in a child process and answers its seconds, timed there.
template <class F>
double TimedInChild(F&& Side)
{
	const std::vector<char> Bytes = InChild(
	        [&](int File)
	        {
		        const auto Start = std::chrono::steady_clock::now();
		        Side();
		        const double Seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - Start).count();
		        WriteAll(File, &Seconds, sizeof(Seconds));
	        });
	double Seconds = 0;
	if (Bytes.size() != sizeof(Seconds))
		std::abort();
	std::memcpy(&Seconds, Bytes.data(), sizeof(Seconds));
	return Seconds;
}

void Load(const std::vector<uint8_t>& Image, UConFileHeader*& Header, ConDialogueList& List)
{
	ConFile File(ConPath(u"large.con"), Image.data(), INT(Image.size()));
	if (File.ReadHeader(Header) != ConStatusOk || File.ReadDialogs(List) != ConStatusOk)
		std::abort(); // the image reads whole
}

// The floor's plan, taken in a child from a load there and checked against it.
const FloorPlan& GetFloorPlan()
{
	static const FloorPlan Plan = []
	{
		const std::vector<char> Bytes = InChild(
		        [](int File)
		        {
			        UConFileHeader* Header = nullptr;
			        ConDialogueList Dialogues;
			        Load(LargeImage(), Header, Dialogues);
			        const FloorPlanner Planner(Header, Dialogues);
			        std::vector<UObject*> Made;
			        Planner.Plan.Build(Made);
			        if (!Planner.Matches(Made))
				        _exit(1); // the floor makes what the load makes
			        WriteVector(File, Planner.Plan.Steps);
			        WriteVector(File, Planner.Plan.Texts);
		        });
		FloorPlan Made;
		ReadVector(Bytes, ReadVector(Bytes, 0, Made.Steps), Made.Texts);
		for (const FloorStep& Step : Made.Steps)
			Made.ObjectCount += Step.Kind == FloorStep::MakeObject;
		return Made;
	}();
	return Plan;
}

// The three sides, out of line so that callgrind counts each under its name.
__attribute__((noinline)) void LoadOnce(const std::vector<uint8_t>& Image)
{
	UConFileHeader* Header = nullptr;
	ConDialogueList List;
	Load(Image, Header, List);
	benchmark::DoNotOptimize(List.data());
}

__attribute__((noinline)) void FloorOnce(const FloorPlan& Plan, std::vector<UObject*>& Made)
{
	Plan.Build(Made);
	benchmark::DoNotOptimize(Made.data());
}

__attribute__((noinline)) void WalkOnce(const std::vector<uint8_t>& Image)
{
	Walker Walk(Image);
	Walk.Run();
	// As the load's status says for it: every byte was taken by a token.
	if (!Walk.AtEnd())
		std::abort();
	benchmark::DoNotOptimize(Walk.Sum);
}

void ConversationLoad(benchmark::State& State)
{
	const std::vector<uint8_t>& Image = LargeImage();
	const FloorPlan& Plan = GetFloorPlan();
	std::vector<UObject*> Made;
	Made.reserve(Plan.ObjectCount);
	PairedRatios Pairs({"load", "floor", "walk"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time([&] { return TimedInChild([&] { LoadOnce(Image); }); },
		        [&] { return TimedInChild([&] { FloorOnce(Plan, Made); }); },
		        [&] { return TimedInChild([&] { WalkOnce(Image); }); }));
	Pairs.Report(State, {{"load", "floor"}, {"floor", "walk"}, {"load", "walk"}});
	State.counters["MB"] = double(Image.size()) / 1e6;
	State.counters["events"] = double(DialogueCount) * EventsPerDialogue;
	State.counters["objects"] = double(Plan.ObjectCount);
	State.SetBytesProcessed(int64_t(State.iterations()) * int64_t(Image.size()));
}
} // namespace

BENCHMARK(ConversationLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

int main(int ArgCount, char** Args)
{
	return RunLinkedBenchmarks(ArgCount, Args);
}
