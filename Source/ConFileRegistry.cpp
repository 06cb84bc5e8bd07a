// The conversation-file registry and its per-mission cache.
#include "ConFileRegistry.h"

#include <algorithm>
#include <new>
#include <utility>

#include "Windows.h"

static ConFileRegistry* GConFileRegistry = nullptr;

bool CreateConFileRegistry(HINSTANCE Instance)
{
	GConFileRegistry = new (std::nothrow) ConFileRegistry;
	return GConFileRegistry != nullptr;
}

ConFileRegistry* GetConFileRegistry()
{
	return GConFileRegistry;
}

ConFileHolder::ConFileHolder(const ConPath& Path, const BYTE* Data, INT Len)
    : bytes(Data, Data + (Len > 0 ? Len : 0)), file(Path, bytes.data(), INT(bytes.size())), header(nullptr)
{
}

void ConFileRegistry::ForgetDialogue(const UConDialogue* Dialogue)
{
	for (auto& Entry : dialogsByMission)
	{
		ConDialogueList& Cached = Entry.second;
		Cached.erase(std::remove(Cached.begin(), Cached.end(), Dialogue), Cached.end());
	}
}

// The cache holds plain references to objects that script may destroy. Destruction
// marks the object, which GetConversations checks; the release of its memory, which
// would let a new object take the address, runs this destructor first.
UConDialogue::~UConDialogue()
{
	ConditionalDestroy();
	if (GConFileRegistry)
		GConFileRegistry->ForgetDialogue(this);
}

INT ComposeConversationId(INT Mission, INT FileIndex, INT Id)
{
	return INT((DWORD(Mission & 0xFF) << 24) | (DWORD((FileIndex & 0xFF) + 1) << 16) | DWORD(Id & 0xFFFF));
}

INT ConFileRegistry::RegisterFile(const ConPath& Path, const BYTE* Data, INT Len)
{
	if (files.count(Path))
		return ConStatusAlreadyRegistered;
	HolderHandle Holder = std::allocate_shared<ConFileHolder>(TModuleAllocator<ConFileHolder>(), Path, Data, Len);
	INT Status = Holder->file.ReadHeader(Holder->header);
	if (Status != ConStatusOk)
		return Status;
	Holder->missions.insert(Holder->header->Missions.begin(), Holder->header->Missions.end());
	files.emplace(Path, Holder);
	return ConStatusOk;
}

void ConFileRegistry::FilesForMission(ConFileList& List, INT Mission) const
{
	for (const auto& Entry : files)
		if (Entry.second->missions.count(Mission))
			List.push_back(&Entry.second->file);
}

void ConFileRegistry::LoadMission(ConDialogueList& Cache, INT Mission)
{
	ConFileList ConFiles;
	FilesForMission(ConFiles, Mission);
	for (size_t Index = 0; Index < ConFiles.size(); Index++)
	{
		ConFile& File = *ConFiles[Index];
		if (Index >= ConMaxFilesPerMission)
		{
			GLog->Logf(TEXT("Conversation file %s not loaded for mission %d: a mission holds at most %d files"),
			        File.GetPath().c_str(), Mission, INT(ConMaxFilesPerMission));
			continue;
		}
		ConDialogueList FileConvs;
		INT Status = File.ReadDialogs(FileConvs);
		if (Status != ConStatusOk)
			GLog->Logf(
			        TEXT("Loading conversations from file %s finished with code %d"), File.GetPath().c_str(), Status);
		for (UConDialogue* Con : FileConvs)
		{
			Con->ConversationId = ComposeConversationId(Mission, INT(Index), Con->ConversationId);
			for (UConEvent* Event : Con->Events)
				if (Event->EventType == ET_Jump)
				{
					UConEventJump* Jump = (UConEventJump*)Event;
					Jump->TargetConversationId = ComposeConversationId(Mission, INT(Index), Jump->TargetConversationId);
				}
		}
		Cache.insert(Cache.end(), FileConvs.begin(), FileConvs.end());
	}
}

INT ConFileRegistry::GetConversations(ConDialogueList& List, INT Mission, const TCHAR* Owner, const TCHAR* Name)
{
	auto Found = dialogsByMission.find(Mission);
	if (Found == dialogsByMission.end())
	{
		// The mission is cached only once it has loaded whole: a load that runs out
		// of memory leaves no entry, and a later query loads it again.
		ConDialogueList Loaded;
		LoadMission(Loaded, Mission);
		Found = dialogsByMission.emplace(Mission, std::move(Loaded)).first;
	}
	for (UConDialogue* Con : Found->second)
	{
		// Script's destruction shows in the flags while the object lives; its release
		// takes it out of the cache (ForgetDialogue).
		if (Con->GetFlags() & RF_Destroyed)
			continue;
		if (Owner && lstrcmpiW(Owner, *Con->OwnerName) != 0)
			continue;
		if (Name && lstrcmpiW(Name, *Con->Name) != 0)
			continue;
		List.push_back(Con);
	}
	return 0;
}
