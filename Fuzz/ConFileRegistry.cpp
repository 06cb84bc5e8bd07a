// Arbitrary bytes registered as a conversation file, then every mission its header
// lists loaded: no input may crash, hang, read outside the image or size anything
// from a count before its check.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "ConFileRegistry.h"
#include "LinkedModule.h"

extern "C" int LLVMFuzzerInitialize(int* ArgCount, char*** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	if (Size > 0x7FFFFFFF)
		return 0;
	// The slots in use before the input: the objects of the input take the others,
	// freed slots included.
	static std::vector<bool> Used;
	Used.assign(UObject::GObjObjects.Num(), false);
	for (INT Index = 0; Index < UObject::GObjObjects.Num(); Index++)
		Used[Index] = UObject::GObjObjects(Index) != nullptr;
	{
		// A registry of its own per input, so that every input loads its missions.
		ConFileRegistry Registry;
		UConFileHeader* Header = nullptr;
		ConFile Missions(ConPath(u"missions"), Data, INT(Size));
		if (Registry.RegisterFile(ConPath(u"fuzz.con"), Data, INT(Size)) == ConStatusOk &&
		        Missions.ReadHeader(Header) == ConStatusOk)
			for (INT Mission : Header->Missions)
			{
				ConDialogueList Dialogs;
				Registry.GetConversations(Dialogs, Mission, nullptr, nullptr);
			}
	}
	// The objects of one input are freed before the next, so that a long run does
	// not pile them up; their slots are taken again by the next input's.
	for (INT Index = 0; Index < UObject::GObjObjects.Num(); Index++)
		if (UObject* Object = UObject::GObjObjects(Index))
			if (Index >= INT(Used.size()) || !Used[Index])
				delete Object;
	return 0;
}
