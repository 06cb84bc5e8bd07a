// One registered conversation file, read in place over an image that its holder
// owns. The image is a 26-byte signature, the header record, a string and four
// bytes that nothing uses, and the dialogue table: a count and that many dialogue
// records. The two reading operations are the one place where the reader's errors
// end: they catch both and return a status.
#pragma once

#include <string>
#include <vector>

#include "ConObjectReader.h"
#include "ModuleLimits.h"

// Status codes of the conversation subsystem, as script and callers see them.
enum
{
	ConStatusOk = 0,                  // read cleanly
	ConStatusBytesLeft = 1,           // every dialogue read, with bytes after the last one
	ConStatusBadSignature = 101,      // the image is not a conversation file
	ConStatusAlreadyRegistered = 102, // a file is already registered under the path
	ConStatusReaderError = 103, // the data end early, a length or count is out of range, or an event type is unknown
};

// A registration path; compares by UTF-16 code units, case-sensitive.
typedef TModuleString<TCHAR> ConPath;
typedef TModuleVector<UConDialogue*> ConDialogueList;

class ConFile
{
public:
	ConFile(const ConPath& Path, const BYTE* Data, INT Size);

	// Checks the signature and reads the header; OutHeader is null after a reader
	// error and untouched after a wrong signature. 0, 101 or 103.
	INT ReadHeader(UConFileHeader*& OutHeader);
	// Appends a new object for every complete dialogue record. 0, 1 or 103.
	INT ReadDialogs(ConDialogueList& List);
	const ConPath& GetPath() const { return path; }
	INT GetDialogTableOffset() const { return dialogTableOffset; }
	// The file's version once its header is read.
	INT GetVersion() const { return reader.version; }

private:
	ConPath path;           // as registered; the registry's log line prints it
	const BYTE* data;       // the holder's copy of the image, which outlives this file
	INT size;               // bytes in the image
	INT dialogTableOffset;  // where the dialogue count stands; set by ReadHeader
	ConObjectReader reader; // keeps the file's version from ReadHeader on
};
