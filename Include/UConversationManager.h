// Script's way into the conversation system: RegisterConFile hands in one file's
// path and bytes, GetConversations asks for a mission's dialogues, optionally by
// owner name and name. Both pass straight to the registry. Beside them the module
// exports two entry points that do the same for a caller outside script and
// report in the engine log.
#pragma once

#include "HalvrinNative.h"

class HALVRIN_API UConversationManager : public UObject
{
	DECLARE_HALVRIN_CLASS(UConversationManager, UObject)

public:
	// int RegisterConFile(string ConFileName, out array<byte> ConFileData)
	void execRegisterConFile(FFrame& Stack, void* const Result);
	// int GetConversations(out array<ConDialogue> Dialogs, int MissionNumber,
	//         optional string OwnerName, optional string Name)
	void execGetConversations(FFrame& Stack, void* const Result);

protected:
	UConversationManager();
};

// Reads each of Count files and registers it under its path, as given; logs each
// registration's status and then the number registered.
extern "C" HALVRIN_API void TestRegisterConversations(const TCHAR* const* Paths, INT Count);
// Logs the number of files registered for Mission and the number of its dialogues
// that match the filters; a null filter matches every dialogue, an empty one only
// empty fields.
extern "C" HALVRIN_API void TestGetConversations(INT Mission, const TCHAR* Owner, const TCHAR* Name);
