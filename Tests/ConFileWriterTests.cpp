// The fixture writer against byte images worked out by hand, so that the writer
// and the module's reader cannot share one mistake.
#include <gtest/gtest.h>

#include <sstream>

#include "ConFileWriter.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Builds the 26-byte signature by hand. The text is 25 characters long, so stopping at Text + 25
// leaves out the literal's terminating zero, and Last becomes the 26th byte.
Bytes SignatureBytes(uint8_t Last)
{
	const char Text[] = "Halvrin Conversation File";
	Bytes Result(Text, Text + 25);
	Result.push_back(Last);
	return Result;
}

TEST(ConFileWriter, TokensAreLittleEndianWithLengthPrefixedText)
{
	ConFileWriter Writer;
	// The multi-byte values have unequal bytes, so a wrong byte order shows up. Optional("") and
	// Absent() differ in the image: the first writes marker 0 and a zero length, eight bytes, the
	// second only its negative marker.
	Writer.Int(0x01020304).Int(-2).Float(1.0f).Qword(0x1122334455667788ull).String("A\xE9").Optional("").Absent();
	const Bytes Expected = {
	        0x04, 0x03, 0x02, 0x01,                         // int 0x01020304
	        0xFE, 0xFF, 0xFF, 0xFF,                         // int -2
	        0x00, 0x00, 0x80, 0x3F,                         // float 1.0
	        0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11, // qword
	        0x02, 0x00, 0x00, 0x00, 0x41, 0xE9,             // string "A\xE9"
	        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // optional: marker 0, length 0
	        0xFF, 0xFF, 0xFF, 0xFF,                         // absent: marker -1
	};
	EXPECT_EQ(Writer.Image(), Expected);
}

TEST(ConFileWriter, HeaderAndTableStart)
{
	ConFileWriter Writer;
	// Header takes the version and the mission ids and writes their count itself. The id 259 is
	// 0x0103, stored as 03 01, so an id cut down to one byte would be caught. Table adds the
	// unused string, four unused bytes and the dialogue count.
	Writer.Signature(0x1A).Header(27, {3, 259}).Table(2);
	Bytes Expected = SignatureBytes(0x1A);
	const Bytes Rest = {
	        0x1B, 0x00, 0x00, 0x00,                         // version 27
	        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 8-byte value
	        0x00, 0x00, 0x00, 0x00,                         // empty string
	        0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, // 8-byte value
	        0x00, 0x00, 0x00, 0x00,                         // three empty strings
	        0x00, 0x00, 0x00, 0x00,                         //
	        0x00, 0x00, 0x00, 0x00,                         //
	        0x02, 0x00, 0x00, 0x00,                         // two missions
	        0x03, 0x00, 0x00, 0x00,                         // 3
	        0x03, 0x01, 0x00, 0x00,                         // 259
	        0x00, 0x00, 0x00, 0x00,                         // unused string, empty
	        0x00, 0x00, 0x00, 0x00,                         // 4 unused bytes
	        0x02, 0x00, 0x00, 0x00,                         // two dialogues
	};
	Expected.insert(Expected.end(), Rest.begin(), Rest.end());
	EXPECT_EQ(Writer.Image(), Expected);
}

TEST(ConFileWriter, DialogueFlagRefAndEventRecords)
{
	ConFileWriter Version27, Version28;
	// The owner "O" costs nine bytes (marker, length, one character), while a null owner costs
	// only the four-byte marker. Version 28 adds one four-byte bool, so the totals are 98 and 98 -
	// 5 + 4 = 97.
	Version27.Dialogue(5, "N", "O", 27);
	Version28.Dialogue(5, "N", nullptr, 28);
	// skip, id, name, string, 8 bytes, string, 8 bytes, string, owner, bool,
	// string, 5 bools, [bool], 4 bools, int.
	EXPECT_EQ(Version27.Size(), size_t(4 + 4 + 5 + 4 + 8 + 4 + 8 + 4 + 9 + 4 + 4 + 20 + 16 + 4));
	EXPECT_EQ(Version28.Size(), size_t(4 + 4 + 5 + 4 + 8 + 4 + 8 + 4 + 4 + 4 + 4 + 20 + 4 + 16 + 4));

	ConFileWriter Records;
	Records.FlagRef("F", true, 7).Event(18, "x");
	const Bytes Expected = {
	        0x00, 0x00, 0x00, 0x00,       // skipped
	        0x01, 0x00, 0x00, 0x00, 0x46, // "F"
	        0x01, 0x00, 0x00, 0x00,       // true
	        0x07, 0x00, 0x00, 0x00,       // 7
	        0x00, 0x00, 0x00, 0x00,       // envelope
	        0x00, 0x00, 0x00, 0x00,       //
	        0x12, 0x00, 0x00, 0x00,       // type 18
	        0x01, 0x00, 0x00, 0x00, 0x78, // "x"
	};
	EXPECT_EQ(Records.Image(), Expected);
}

TEST(ConFileWriter, DescriptionLinesAreTokens)
{
	// The first # starts a comment, but the one inside quotes is text. The blank line writes
	// nothing, and the UTF-8 pair C3 A9 has to become the single byte E9.
	std::istringstream Description("signature 7 # the 26th byte\n"
	                               "\n"
	                               "int 1\n"
	                               "string \"caf\xC3\xA9 \\\"#\\\"\"\n"
	                               "absent\n"
	                               "event 18 \"\"\n");
	ConFileWriter FromText, Direct;
	std::string Error;
	ASSERT_TRUE(WriteDescription(Description, FromText, Error)) << Error;
	Direct.Signature(7).Int(1).String("caf\xE9 \"#\"").Absent().Event(18);
	EXPECT_EQ(FromText.Image(), Direct.Image());
}

TEST(ConFileWriter, BadDescriptionLinesNameTheLine)
{
	// In order: a missing value, one value too many, missing quotes, an unclosed quote and an
	// unknown word. The last string holds U+20AC, which Windows-1252 has at 0x80, and U+4E00,
	// which it lacks.
	const char* const Cases[] = {"int\n", "int 1 2\n", "string unquoted\n", "string \"open\n", "bogus 1\n",
	        "string \"\xE2\x82\xAC\xE4\xB8\x80\"\n"};
	for (const char* Case : Cases)
	{
		// A good line comes first, so the reported number must be 2; a count from zero or a
		// constant 1 would fail.
		std::istringstream Description(std::string("skip\n") + Case);
		ConFileWriter Writer;
		std::string Error;
		EXPECT_FALSE(WriteDescription(Description, Writer, Error)) << Case;
		// rfind with position 0 matches only at the very start, so this is a prefix test.
		EXPECT_EQ(Error.rfind("line 2:", 0), 0u) << Error;
	}
}
} // namespace
