// Feeds arbitrary bytes to the packed-flag import that ImportFlagsFromArray runs,
// then checks the round trip: the store one import leaves, exported and imported
// again, is the same store and exports the same bytes.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "LinkedModule.h"
#include "UGameFlags.h"

extern "C" int LLVMFuzzerInitialize(int* ArgCount, char*** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	return 0;
}

static bool SameFlag(const FFlag& A, const FFlag& B)
{
	return std::equal(*A.Id, *A.Id + A.Id.Len(), *B.Id, *B.Id + B.Id.Len()) && A.Value == B.Value &&
	       A.Expiration == B.Expiration;
}

static void Check(bool bHolds)
{
	if (!bHolds)
		std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	GameFlagMap& Store = GetGameFlagMap();
	Store.Import(Data, DWORD(Size));
	const GameFlagMap::FlagTree First = Store.GetFlags();
	for (const GameFlagMap::FlagTree::value_type& Entry : First)
	{
		// Each record lies under its own key, and an imported expiry is one byte.
		Check(Entry.first == MakeLowerKey(Entry.second.Id));
		Check(Entry.second.Expiration >= 0 && Entry.second.Expiration <= 255);
	}

	TArray<BYTE> Packed;
	Store.Export(Packed);
	// Re-packing never lengthens a record, and repeated keys collapse.
	Check(DWORD(Packed.Num()) <= Size);
	Store.Import(Packed.GetTypedData(), DWORD(Packed.Num()));
	const GameFlagMap::FlagTree& Second = Store.GetFlags();
	Check(Second.size() == First.size());
	GameFlagMap::FlagTree::const_iterator It = Second.begin();
	for (const GameFlagMap::FlagTree::value_type& Entry : First)
	{
		Check(It->first == Entry.first && SameFlag(It->second, Entry.second));
		++It;
	}

	TArray<BYTE> Again;
	Store.Export(Again);
	Check(std::equal(Again.begin(), Again.end(), Packed.begin(), Packed.end()));
	return 0;
}
