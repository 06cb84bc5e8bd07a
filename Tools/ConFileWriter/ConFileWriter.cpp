// The conversation-file writer and the description reader of the sample tool.
#include "ConFileWriter.h"

#include <iconv.h>

#include <cstring>
#include <istream>
#include <sstream>

// Builds a conversation file in memory by appending tokens to one byte vector, and drives that
// writer from a text description. Nearly every number goes through Int, which fixes the byte
// order, and the record helpers chain the token methods in file order. WriteDescription strips
// comments and hands each remaining line to WriteLine, which parses one token and appends it.
// Nothing is rolled back on a bad line, so the image is complete only when WriteDescription
// returns true.
static const char SignatureText[] = "Halvrin Conversation File";

ConFileWriter& ConFileWriter::Signature(uint8_t Last)
{
	// 25 is the text's length without its terminating zero.
	Bytes.insert(Bytes.end(), SignatureText, SignatureText + 25);
	Bytes.push_back(Last);
	return *this;
}

ConFileWriter& ConFileWriter::Int(int32_t Value)
{
	// Shifting the unsigned bits gives the same order on any host: 0x01020304 is stored as 04 03
	// 02 01.
	uint32_t Bits = uint32_t(Value);
	for (int Shift = 0; Shift < 32; Shift += 8)
		Bytes.push_back(uint8_t(Bits >> Shift));
	return *this;
}

ConFileWriter& ConFileWriter::Float(float Value)
{
	uint32_t Bits;
	std::memcpy(&Bits, &Value, 4);
	return Int(int32_t(Bits));
}

ConFileWriter& ConFileWriter::Qword(uint64_t Value)
{
	// Low half first, so the two integers together form one little-endian 8-byte value.
	Int(int32_t(uint32_t(Value)));
	return Int(int32_t(uint32_t(Value >> 32)));
}

ConFileWriter& ConFileWriter::Raw(const std::vector<uint8_t>& More)
{
	Bytes.insert(Bytes.end(), More.begin(), More.end());
	return *this;
}

ConFileWriter& ConFileWriter::String(const std::string& Text)
{
	// The length counts code-page bytes, not UTF-8 bytes, and no terminator follows.
	Int(int32_t(Text.size()));
	Bytes.insert(Bytes.end(), Text.begin(), Text.end());
	return *this;
}

bool ConFileWriter::Convert(const std::string& Utf8, std::string& Out)
{
	Out.clear();
	iconv_t Converter = iconv_open("WINDOWS-1252", "UTF-8");
	if (Converter == (iconv_t)-1)
		return false;
	std::string In(Utf8);
	char* Source = In.data();
	size_t SourceLeft = In.size();
	// The input size is enough: each Windows-1252 character is one byte and takes at least one in
	// UTF-8.
	std::string Buffer(In.size(), '\0');
	char* Dest = Buffer.data();
	size_t DestLeft = Buffer.size();
	bool bOk = iconv(Converter, &Source, &SourceLeft, &Dest, &DestLeft) != size_t(-1);
	iconv_close(Converter);
	// DestLeft is the unused room, so "é", two bytes in, gives one byte out. After a failure Out
	// holds what was converted before it.
	Out.assign(Buffer.data(), Buffer.size() - DestLeft);
	return bOk;
}

ConFileWriter& ConFileWriter::Header(int32_t Version, const std::vector<int32_t>& Missions)
{
	Int(Version).Qword(0).String("").Qword(0).String("").String("").String("");
	Int(int32_t(Missions.size()));
	for (int32_t Mission : Missions)
		Int(Mission);
	return *this;
}

ConFileWriter& ConFileWriter::Table(int32_t DialogueCount)
{
	return String("").Skip().Int(DialogueCount);
}

ConFileWriter& ConFileWriter::Dialogue(int32_t Id, const std::string& Name, const char* Owner, int32_t Version)
{
	Skip().Int(Id).String(Name).String("").Qword(0).String("").Qword(0).String("");
	// An empty owner is still present, written as marker 0 and length 0; only null writes the
	// absent marker.
	if (Owner)
		Optional(Owner);
	else
		Absent();
	Bool(false).String("");
	for (int Index = 0; Index < 5; Index++)
		Bool(false);
	// The extra bool sits between the five and the four, so a wrong Version shifts all that
	// follows by four bytes.
	if (Version > 27)
		Bool(false);
	for (int Index = 0; Index < 4; Index++)
		Bool(false);
	return Int(0);
}

ConFileWriter& ConFileWriter::FlagRef(const std::string& Name, bool bValue, int32_t Expiration)
{
	return Skip().String(Name).Bool(bValue).Int(Expiration);
}

ConFileWriter& ConFileWriter::Event(int32_t Type, const std::string& Common)
{
	return Skip().Skip().Int(Type).String(Common);
}

// Reads a quoted UTF-8 string with \" and \\ escapes.
static bool ReadQuoted(std::istream& In, std::string& Out)
{
	Out.clear();
	char C;
	if (!(In >> std::ws) || !In.get(C) || C != '"')
		return false;
	while (In.get(C))
	{
		if (C == '"')
			return true;
		// The character after a backslash is taken as it is, so \n gives the letter n.
		if (C == '\\' && !In.get(C))
			return false;
		Out.push_back(C);
	}
	return false;
}

static bool WriteLine(std::istringstream& In, ConFileWriter& Writer)
{
	std::string Token, Text;
	In >> Token;
	if (Token == "signature")
	{
		int Last = 0;
		if (!(In >> Last))
			In.clear();
		// Only the low eight bits are kept.
		Writer.Signature(uint8_t(Last));
	}
	else if (Token == "int" || Token == "bool")
	{
		// The wider type also accepts unsigned spellings: 4294967295 is written with the same bits
		// as -1.
		long long Value;
		if (!(In >> Value))
			return false;
		Writer.Int(int32_t(Value));
	}
	else if (Token == "absent")
	{
		long long Marker;
		if (!(In >> Marker))
		{
			// Clears the failed read; otherwise the check for leftover text at the end would fail
			// to read and let a bad marker pass.
			In.clear();
			Marker = -1;
		}
		Writer.Absent(int32_t(Marker));
	}
	else if (Token == "float")
	{
		float Value;
		if (!(In >> Value))
			return false;
		Writer.Float(Value);
	}
	else if (Token == "qword")
	{
		unsigned long long Value;
		if (!(In >> Value))
			return false;
		Writer.Qword(Value);
	}
	else if (Token == "string" || Token == "optional")
	{
		std::string Ansi;
		// Reads and converts before writing, so a bad string appends nothing, not even the marker.
		if (!ReadQuoted(In, Text) || !ConFileWriter::Convert(Text, Ansi))
			return false;
		if (Token == "optional")
			Writer.Int(0);
		Writer.String(Ansi);
	}
	else if (Token == "skip")
		Writer.Skip();
	else if (Token == "event")
	{
		int Code;
		std::string Ansi;
		if (!(In >> Code) || !ReadQuoted(In, Text) || !ConFileWriter::Convert(Text, Ansi))
			return false;
		Writer.Event(Code, Ansi);
	}
	else
		return false;
	std::string Rest;
	// Anything left after the token makes the line bad, though its bytes are already appended.
	return !(In >> Rest);
}

bool WriteDescription(std::istream& Description, ConFileWriter& Writer, std::string& Error)
{
	std::string Line;
	for (int Number = 1; std::getline(Description, Line); Number++)
	{
		// A "#" outside quotes starts a comment.
		bool bQuoted = false;
		for (size_t Index = 0; Index < Line.size(); Index++)
		{
			// Steps over the escaped character, so \" does not end the quoted text and a later #
			// stays in it.
			if (Line[Index] == '\\' && bQuoted)
				Index++;
			else if (Line[Index] == '"')
				bQuoted = !bQuoted;
			else if (Line[Index] == '#' && !bQuoted)
			{
				Line.resize(Index);
				break;
			}
		}
		std::istringstream In(Line);
		std::string First;
		// Blank and comment-only lines are skipped but still counted, which keeps the reported
		// number right.
		if (!(In >> First))
			continue;
		// Rewinds so that WriteLine reads the token name itself.
		In.seekg(0);
		if (!WriteLine(In, Writer))
		{
			Error = "line " + std::to_string(Number) + ": cannot read \"" + Line + "\"";
			return false;
		}
	}
	return true;
}
