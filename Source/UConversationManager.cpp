// The conversation natives and the exported test entry points.
#include "UConversationManager.h"

#include "ConFileRegistry.h"
#include "NativeCalls.h"
#include "WholeFile.h"

static StartupRegistrar ConversationRegistrar("Source\\UConversationManager", &CreateConFileRegistry);

void UConversationManager::execRegisterConFile(FFrame& Stack, void* const Result)
{
	FString ConFileName;
	TOutParam<TArray<BYTE>> ConFileData;
	ReadParams(Stack, InParam(ConFileName), OutParam(ConFileData));
	// A registration that runs out of memory registers nothing, like a file that
	// does not read.
	GuardCall(Result, INT(ConStatusReaderError),
	        [&]
	        {
		        ConPath Path(*ConFileName, size_t(ConFileName.Len()));
		        return GetConFileRegistry()->RegisterFile(Path, ConFileData->GetTypedData(), ConFileData->Num());
	        });
}

void UConversationManager::execGetConversations(FFrame& Stack, void* const Result)
{
	TOutParam<TArray<UConDialogue*>> Dialogs;
	INT MissionNumber = 0;
	FString OwnerName;
	FString Name;
	ReadParams(Stack, OutParam(Dialogs), InParam(MissionNumber), OptionalParam(OwnerName, FString()),
	        OptionalParam(Name, FString()));
	// An empty filter from script means no filter.
	const TCHAR* Owner = OwnerName.Len() ? *OwnerName : nullptr;
	const TCHAR* NameFilter = Name.Len() ? *Name : nullptr;
	// A query that runs out of memory appends nothing.
	GuardCall(Result, INT(0),
	        [&]
	        {
		        ConDialogueList Convs;
		        INT Status = GetConFileRegistry()->GetConversations(Convs, MissionNumber, Owner, NameFilter);
		        INT Old = Dialogs->Num();
		        Dialogs->SetSize(Old + INT(Convs.size()));
		        for (size_t Index = 0; Index < Convs.size(); Index++)
			        (*Dialogs)(Old + INT(Index)) = Convs[Index];
		        return Status;
	        });
}

extern "C" HALVRIN_API void TestRegisterConversations(const TCHAR* const* Paths, INT Count)
{
	INT Registered = 0;
	for (INT Index = 0; Index < Count; Index++)
	{
		ByteBuffer Bytes;
		if (ReadWholeFile(Paths[Index], Bytes) != 0)
			continue;
		// Memory that runs out for one file fails that file alone.
		INT Status = ConStatusReaderError;
		GuardCall(
		        [&] {
			        Status = GetConFileRegistry()->RegisterFile(ConPath(Paths[Index]), Bytes.data(), INT(Bytes.size()));
		        });
		if (Status == ConStatusOk)
			Registered++;
		GLog->Logf(TEXT("Conversation file \"%s\" processed with status %d."), Paths[Index], Status);
	}
	GLog->Logf(TEXT("Registered %d file(s)."), Registered);
}

extern "C" HALVRIN_API void TestGetConversations(INT Mission, const TCHAR* Owner, const TCHAR* Name)
{
	ConFileRegistry* Registry = GetConFileRegistry();
	// What memory cannot hold counts as nothing found.
	ConFileList ConFiles;
	GuardCall([&] { Registry->FilesForMission(ConFiles, Mission); }, [&] { ConFiles.clear(); });
	GLog->Logf(TEXT("Found %d conversation file(s) for mission #%d."), INT(ConFiles.size()), Mission);
	ConDialogueList Convs;
	GuardCall([&] { Registry->GetConversations(Convs, Mission, Owner, Name); }, [&] { Convs.clear(); });
	GLog->Logf(TEXT("Loaded %d dialog(s) for mission #%d with owner name '%s' and name '%s'."), INT(Convs.size()),
	        Mission, Owner ? Owner : TEXT("*"), Name ? Name : TEXT("*"));
}
