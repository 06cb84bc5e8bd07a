// One registered conversation file and its two reading operations.
#include "ConFile.h"

#include <cstring>
#include <stdexcept>

static const char ConSignature[ConSignatureCheckedSize + 1] = "Halvrin Conversation File";

// A negative size is refused here, where it enters: the image is then empty and
// reads as one that ends at once.
ConFile::ConFile(const ConPath& Path, const BYTE* Data, INT Size)
    : path(Path), data(Data), size(Size > 0 ? Size : 0), dialogTableOffset(0)
{
}

INT ConFile::ReadHeader(UConFileHeader*& OutHeader)
{
	RawReader Reader(data, data + size);
	try
	{
		Reader.Seek(0);
		// The 26th byte is read and not checked.
		BYTE Signature[ConSignatureSize];
		Reader.Read(Signature);
		if (std::memcmp(Signature, ConSignature, ConSignatureCheckedSize) != 0)
			return ConStatusBadSignature;
		OutHeader = reader.ReadHeaderRecord(Reader);
		AnsiString Stats;
		reader.ReadString(Reader, Stats);
		Reader.Skip(4);
		dialogTableOffset = Reader.Tell();
	}
	catch (const std::out_of_range&) // "RawReader EOF": the data end early
	{
		OutHeader = nullptr;
		return ConStatusReaderError;
	}
	catch (const std::runtime_error&) // "Unknown event type"
	{
		OutHeader = nullptr;
		return ConStatusReaderError;
	}
	return ConStatusOk;
}

INT ConFile::ReadDialogs(ConDialogueList& List)
{
	RawReader Reader(data, data + size);
	try
	{
		Reader.Seek(dialogTableOffset);
		INT Count = Reader.ReadInt();
		Reader.CheckCount(Count);
		List.reserve(List.size() + size_t(Count));
		for (INT Index = 0; Index < Count; Index++)
		{
			UConDialogue* Dialogue = nullptr;
			reader.ReadDialogue(Reader, Dialogue);
			List.push_back(Dialogue);
		}
	}
	catch (const std::out_of_range&) // "RawReader EOF": the data end early
	{
		return ConStatusReaderError;
	}
	catch (const std::runtime_error&) // "Unknown event type"
	{
		return ConStatusReaderError;
	}
	return Reader.AtEnd() ? ConStatusOk : ConStatusBytesLeft;
}
