// The game-flag store, its natives and the packed flag records.
#include "UGameFlags.h"

#include <cassert>
#include <new>
#include <utility>

#include "NativeCalls.h"
#include "StartupRegistry.h"
#include "Windows.h"

static bool CreateGameFlagMap(HINSTANCE Instance);
static StartupRegistrar GameFlagsRegistrar("Source\\UGameFlags", &CreateGameFlagMap);

static GameFlagMap* GGameFlagMap = nullptr;

static bool CreateGameFlagMap(HINSTANCE Instance)
{
	GGameFlagMap = new (std::nothrow) GameFlagMap();
	return GGameFlagMap != nullptr;
}

GameFlagMap& GetGameFlagMap()
{
	assert(GGameFlagMap && "the flag store is created at process attach");
	return *GGameFlagMap;
}

// FFlag.

FFlag::FFlag() : Value(0), Expiration(0) {}

// Out of line, so that the module exports them; each copies all three fields.
FFlag::FFlag(const FFlag& Other) = default;
FFlag& FFlag::operator=(const FFlag& Other) = default;
FFlag::~FFlag() = default;

// Keys.

FlagKey MakeKey(const FString& Id)
{
	return FlagKey(*Id, Id.Len());
}

static void LowerInPlace(FlagKey& Key)
{
	if (!Key.empty())
		CharLowerBuffW(Key.data(), DWORD(Key.size()));
}

FlagKey MakeLowerKey(FlagKey Key)
{
	LowerInPlace(Key);
	return Key;
}

FlagKey MakeLowerKey(const FString& Id)
{
	return MakeLowerKey(MakeKey(Id));
}

// Makes Text hold Count code units, one per element of Units.
template <class TUnit>
static void SetUnits(FString& Text, const TUnit* Units, INT Count)
{
	TArray<TCHAR>& Chars = Text.GetCharArray();
	Chars.Empty(Count ? Count + 1 : 0);
	if (Count == 0)
		return;
	Chars.Add(Count + 1); // zero-filled, so the terminator is in place
	TCHAR* To = Chars.GetTypedData();
	for (INT Index = 0; Index < Count; Index++)
		To[Index] = TCHAR(Units[Index]);
}

// Packed records.

// The number of the most significant non-zero byte of Value, 0 for 0.
static BYTE LengthCode(DWORD Value)
{
	return Value > 0xFFFFFF ? 3 : Value > 0xFFFF ? 2 : Value > 0xFF ? 1 : 0;
}

// Reads packed records. Every take checks what remains, so the record reading
// above it never compares lengths itself.
class PackedFlagReader
{
public:
	PackedFlagReader(const BYTE* Bytes, DWORD Count) : Cursor(Bytes), End(Bytes + Count) {}

	bool AtEnd() const { return Cursor == End; }

	// Takes the run of Id bytes that starts here, which may be empty.
	const BYTE* TakeId(DWORD& Length)
	{
		const BYTE* Start = Cursor;
		while (Cursor != End && *Cursor > FlagLastNonIdByte)
			Cursor++;
		Length = DWORD(Cursor - Start);
		return Start;
	}

	// Takes Count bytes; false, and nothing taken, when fewer remain.
	bool Take(DWORD Count, const BYTE*& Bytes)
	{
		if (Count > DWORD(End - Cursor))
			return false;
		Bytes = Cursor;
		Cursor += Count;
		return true;
	}

private:
	const BYTE* Cursor;
	const BYTE* End;
};

// Reads the next record and stores it in Flags; false when the record is cut
// short or its length code is too large, which ends the import.
static bool ImportRecord(PackedFlagReader& Reader, GameFlagMap::FlagTree& Flags)
{
	DWORD IdLength = 0;
	const BYTE* IdBytes = Reader.TakeId(IdLength);
	const BYTE* Code = nullptr;
	if (!Reader.Take(1, Code) || *Code > FlagMaxLengthCode)
		return false;
	const DWORD ValueBytes = *Code + 1u;
	const BYTE* Fields = nullptr;
	if (!Reader.Take(ValueBytes + 1, Fields))
		return false;

	// Never sign-extended: a single value byte FF reads as 255.
	DWORD Value = 0;
	for (DWORD Index = 0; Index < ValueBytes; Index++)
		Value |= DWORD(Fields[Index]) << (8 * Index);

	// The Id came before a length code, so it is shorter than the array and its
	// length fits an INT.
	FlagKey Key(IdBytes, IdBytes + IdLength);
	FFlag& Flag = Flags[MakeLowerKey(std::move(Key))];
	SetUnits(Flag.Id, IdBytes, INT(IdLength));
	Flag.Value = INT(Value);
	Flag.Expiration = Fields[ValueBytes];
	return true;
}

// The store.

void GameFlagMap::Set(const FFlag& Flag)
{
	const FlagKey& Key = LookupKey(Flag.Id);
	FlagTree::iterator At = Flags.lower_bound(Key);
	if (At != Flags.end() && At->first == Key)
		At->second = Flag;
	else
		Flags.emplace_hint(At, Key, Flag);
}

const FlagKey& GameFlagMap::LookupKey(const FString& Id) const
{
	Scratch.assign(*Id, Id.Len());
	LowerInPlace(Scratch);
	return Scratch;
}

const FFlag* GameFlagMap::Find(const FString& Id) const
{
	FlagTree::const_iterator Found = Flags.find(LookupKey(Id));
	return Found != Flags.end() ? &Found->second : nullptr;
}

void GameFlagMap::Delete(const FString& Id)
{
	Flags.erase(LookupKey(Id));
}

void GameFlagMap::DeleteAll()
{
	Flags.clear();
}

static bool IsExpired(const FFlag& Flag, INT Level)
{
	return Flag.Expiration != 0 && Flag.Expiration <= Level;
}

void GameFlagMap::DeleteExpired(INT Level)
{
	for (FlagTree::iterator It = Flags.begin(); It != Flags.end();)
	{
		if (IsExpired(It->second, Level))
			It = Flags.erase(It);
		else
			++It;
	}
}

void GameFlagMap::GetIds(bool bKeepOriginalCase, TArray<FString>& Ids) const
{
	Ids.Empty(INT(Flags.size()));
	for (const FlagTree::value_type& Entry : Flags)
	{
		if (bKeepOriginalCase)
			new (Ids) FString(Entry.second.Id);
		else
			SetUnits(*new (Ids) FString(), Entry.first.data(), INT(Entry.first.size()));
	}
}

void GameFlagMap::Export(TArray<BYTE>& Bytes) const
{
	Bytes.Empty();
	for (const FlagTree::value_type& Entry : Flags)
	{
		const FFlag& Flag = Entry.second;
		const INT IdLength = Flag.Id.Len();
		const DWORD Value = DWORD(Flag.Value);
		const BYTE Code = LengthCode(Value);
		BYTE* To = &Bytes(Bytes.Add(IdLength + Code + 3));
		const TCHAR* Id = *Flag.Id;
		for (INT Index = 0; Index < IdLength; Index++)
			*To++ = BYTE(Id[Index]);
		*To++ = Code;
		for (INT Index = 0; Index <= Code; Index++)
			*To++ = BYTE(Value >> (8 * Index));
		*To = BYTE(Flag.Expiration);
	}
}

void GameFlagMap::Import(const BYTE* Bytes, DWORD Count)
{
	Flags.clear();
	PackedFlagReader Reader(Bytes, Count);
	while (!Reader.AtEnd() && ImportRecord(Reader, Flags))
	{
	}
}

// UGameFlags.

void UGameFlags::execImportFlagsFromArray(FFrame& Stack, void* const Result)
{
	TOutParam<TArray<BYTE>> RawFlags;
	ReadParams(Stack, OutParam(RawFlags));
	// Memory that runs out ends the import as a bad record does: what came before stays.
	GuardCall([&] { GetGameFlagMap().Import(RawFlags->GetTypedData(), DWORD(RawFlags->Num())); });
}

void UGameFlags::execExportFlagsToArray(FFrame& Stack, void* const Result)
{
	ReadParams(Stack);
	TArray<BYTE>& Bytes = *(TArray<BYTE>*)Result;
	GuardCall([&] { GetGameFlagMap().Export(Bytes); }, [&] { Bytes.Empty(); });
}

void UGameFlags::execGetAllFlagIds(FFrame& Stack, void* const Result)
{
	UBOOL bKeepOriginalCase = 0;
	ReadParams(Stack, InParam(bKeepOriginalCase));
	TArray<FString>& Ids = *(TArray<FString>*)Result;
	GuardCall([&] { GetGameFlagMap().GetIds(bKeepOriginalCase != 0, Ids); }, [&] { Ids.Empty(); });
}

void UGameFlags::execDeleteExpiredFlags(FFrame& Stack, void* const Result)
{
	INT Level = 0;
	ReadParams(Stack, InParam(Level));
	GuardCall([&] { GetGameFlagMap().DeleteExpired(Level); });
}

void UGameFlags::execDeleteAllFlags(FFrame& Stack, void* const Result)
{
	ReadParams(Stack);
	GuardCall([&] { GetGameFlagMap().DeleteAll(); });
}

void UGameFlags::execDeleteFlag(FFrame& Stack, void* const Result)
{
	FString FlagId;
	ReadParams(Stack, InParam(FlagId));
	GuardCall([&] { GetGameFlagMap().Delete(FlagId); });
}

void UGameFlags::execGetFlag(FFrame& Stack, void* const Result)
{
	FString FlagId;
	TOutParam<FFlag> Flag;
	ReadParams(Stack, InParam(FlagId), OutParam(Flag));
	GuardCall(Result, UBOOL(0),
	        [&]
	        {
		        const FFlag* Found = GetGameFlagMap().Find(FlagId);
		        if (Found)
			        *Flag = *Found;
		        return UBOOL(Found != nullptr);
	        });
}

void UGameFlags::execSetFlag(FFrame& Stack, void* const Result)
{
	FFlag Flag;
	ReadParams(Stack, InParam(Flag));
	GuardCall([&] { GetGameFlagMap().Set(Flag); });
}
