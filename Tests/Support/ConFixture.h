// Small conversation-file fixtures for tests, written with ConFileWriter, and the
// reading of an image through ConFile.
#pragma once

#include <string>
#include <vector>

#include "ConFile.h"
#include "ConFileWriter.h"

// A signature, a header with Version and Missions, and the start of a dialogue
// table of Count records, which the caller writes.
inline ConFileWriter ConFileStart(int32_t Version, const std::vector<int32_t>& Missions, int32_t Count)
{
	ConFileWriter Writer;
	Writer.Signature().Header(Version, Missions).Table(Count);
	return Writer;
}

// A dialogue record with no flag references and no events.
inline ConFileWriter& EmptyDialogue(ConFileWriter& Writer, int32_t Id, const std::string& Name, const char* Owner)
{
	return Writer.Dialogue(Id, Name, Owner).Int(0).Int(0);
}

// A version-28 file for Missions with one empty dialogue per entry of Ids.
inline std::vector<uint8_t> DialoguesFile(const std::vector<int32_t>& Missions, const std::vector<int32_t>& Ids)
{
	ConFileWriter Writer = ConFileStart(28, Missions, int32_t(Ids.size()));
	for (int32_t Id : Ids)
		EmptyDialogue(Writer, Id, "D" + std::to_string(Id), "Owner");
	return Writer.Image();
}

inline ConPath ToConPath(const char16_t* Path)
{
	return ConPath(Path);
}

// An image read as the registry reads it: header, then the dialogue table.
struct ConRead
{
	INT HeaderStatus = -1;
	INT DialogsStatus = -1;
	UConFileHeader* Header = nullptr;
	ConDialogueList Dialogs;
};

inline ConRead ReadConImage(const std::vector<uint8_t>& Image)
{
	ConRead Result;
	ConFile File(ToConPath(u"fixture"), Image.data(), INT(Image.size()));
	Result.HeaderStatus = File.ReadHeader(Result.Header);
	if (Result.HeaderStatus == ConStatusOk)
		Result.DialogsStatus = File.ReadDialogs(Result.Dialogs);
	return Result;
}

inline std::u16string TextOf(const FString& String)
{
	return std::u16string(*String, String.Len());
}
