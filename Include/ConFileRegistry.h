// The process-wide store of registered conversation files, with a per-mission
// cache of the dialogues loaded from them. A file is registered once under its
// path; a mission's files are read at its first query, in path order, and every
// dialogue identifier and jump target is rewritten to carry the mission number and
// the file's position, so identifiers stay unique when several files serve one
// mission. The cache never changes after that first query.
#pragma once

#include <map>
#include <memory>
#include <set>

#include "ConFile.h"
#include "StartupRegistry.h"

// A mission has room for ConMaxFilesPerMission files; later files of the mission
// are not loaded for it.
typedef TModuleVector<ConFile*> ConFileList;

class ConFileHolder
{
public:
	ConFileHolder(const ConPath& Path, const BYTE* Data, INT Len);
	ConFileHolder(const ConFileHolder&) = delete;
	ConFileHolder& operator=(const ConFileHolder&) = delete;

private:
	friend class ConFileRegistry;

	ByteBuffer bytes;         // the registry's own copy of the image
	ConFile file;             // over bytes, which are destroyed after it
	UConFileHeader* header;   // read at registration; the engine's object
	TModuleSet<INT> missions; // the header's missions, each once
};

class ConFileRegistry
{
public:
	// 0, 101, 102 for a path already registered, or 103. A file is kept only when
	// its signature and header read cleanly.
	INT RegisterFile(const ConPath& Path, const BYTE* Data, INT Len);
	// Appends the files whose header lists Mission, in path order.
	void FilesForMission(ConFileList& List, INT Mission) const;
	// Loads Mission at its first query, then appends its dialogues whose owner
	// name and name equal the filters, ignoring case; a null filter matches every
	// dialogue. Dialogues that script has destroyed since are left out. Always 0.
	INT GetConversations(ConDialogueList& List, INT Mission, const TCHAR* Owner, const TCHAR* Name);
	// Drops a dialogue whose memory is about to be released from every mission's
	// cache, so that no later object at its address is taken for it. The dialogue's
	// destructor calls it on the process's registry.
	void ForgetDialogue(const UConDialogue* Dialogue);

private:
	void LoadMission(ConDialogueList& Cache, INT Mission);

	typedef std::shared_ptr<ConFileHolder> HolderHandle;
	TModuleMap<ConPath, HolderHandle> files;           // every registered file by its path
	TModuleMap<INT, ConDialogueList> dialogsByMission; // each queried mission's dialogues, in load order
};

// Mission's low byte, then the file number (FileIndex + 1), then Id's low 16 bits.
INT ComposeConversationId(INT Mission, INT FileIndex, INT Id);

bool CreateConFileRegistry(HINSTANCE Instance);
ConFileRegistry* GetConFileRegistry();
