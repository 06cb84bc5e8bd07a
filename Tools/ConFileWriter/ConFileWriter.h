// Writes conversation-file images token by token, for test fixtures, the sample
// file and the benchmark. Each token is written exactly as the file holds it:
// 32-bit little-endian integers, floats and 8-byte values, strings as a length
// and their bytes in the ANSI code page (Windows-1252). A few record helpers
// write whole records with plain field values, so that a fixture states only what
// it is about. The writer shares no code with the module's reader.
#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

class ConFileWriter
{
public:
	// "Halvrin Conversation File" and the unchecked 26th byte.
	ConFileWriter& Signature(uint8_t Last = 0);
	ConFileWriter& Int(int32_t Value);
	ConFileWriter& Bool(bool Value) { return Int(Value ? 1 : 0); }
	ConFileWriter& Float(float Value);
	ConFileWriter& Qword(uint64_t Value);
	ConFileWriter& Raw(const std::vector<uint8_t>& Bytes);
	// A string token of code-page bytes, as given.
	ConFileWriter& String(const std::string& Bytes);
	// An optional string that is present: marker 0, then the string token.
	ConFileWriter& Optional(const std::string& Bytes) { return Int(0).String(Bytes); }
	// An optional string that is absent: a negative marker alone.
	ConFileWriter& Absent(int32_t Marker = -1) { return Int(Marker); }
	// Four bytes that the reader passes over.
	ConFileWriter& Skip(uint32_t Filler = 0) { return Int(int32_t(Filler)); }

	// A header record with the given version and missions and empty other fields.
	ConFileWriter& Header(int32_t Version, const std::vector<int32_t>& Missions);
	// What follows the header: the unused string and 4 bytes, then the dialogue count.
	ConFileWriter& Table(int32_t DialogueCount);
	// A dialogue record up to its flag-reference array: Owner null writes an absent
	// owner name. Version decides whether the version-28 bool is written.
	ConFileWriter& Dialogue(int32_t Id, const std::string& Name, const char* Owner, int32_t Version = 28);
	// A flag-reference record.
	ConFileWriter& FlagRef(const std::string& Name, bool bValue, int32_t Expiration);
	// An event record's envelope and common string; the body follows.
	ConFileWriter& Event(int32_t Type, const std::string& Common = "");

	const std::vector<uint8_t>& Image() const { return Bytes; }
	size_t Size() const { return Bytes.size(); }

	// UTF-8 to Windows-1252; false when a character has no byte there.
	static bool Convert(const std::string& Utf8, std::string& Out);

private:
	std::vector<uint8_t> Bytes;
};

// Writes the image that a description gives: one token per line, "#" starts a
// comment. Tokens: signature [BYTE], int N, bool N, float X, qword N, string
// "TEXT", optional "TEXT", absent [MARKER], skip, event CODE "TEXT". TEXT is UTF-8
// with \" and \\ escapes. False with a message naming the line on a bad line.
bool WriteDescription(std::istream& Description, ConFileWriter& Writer, std::string& Error);
