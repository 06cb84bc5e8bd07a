// Value tokens, the length and count rule, text conversion, object creation and
// every event record with its version gates and conditional fields.
#include <gtest/gtest.h>

#include <cstddef>
#include <functional>
#include <stdexcept>

#include "ConFixture.h"
#include "ConObjectReader.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Runs Read over Image; true when it ran out of bytes ("RawReader EOF"). Used is
// how many bytes it took.
bool HitsEof(const Bytes& Image, const std::function<void(ConObjectReader&, RawReader&)>& Read, size_t* Used = nullptr)
{
	// A new reader for each call keeps its default version and carries nothing over from an
	// earlier image.
	ConObjectReader Reader;
	RawReader Raw(Image.data(), Image.data() + Image.size());
	try
	{
		Read(Reader, Raw);
	}
	catch (const std::out_of_range& Error)
	{
		// Only out_of_range counts as running out of bytes. Another exception type leaves this
		// function and fails the calling test.
		EXPECT_STREQ(Error.what(), "RawReader EOF");
		return true;
	}
	// Used is written only when the read succeeds; after an EOF the caller's value stays as it
	// was.
	if (Used)
		*Used = size_t(Raw.Tell());
	return false;
}

TEST(RawReader, ChecksEveryAdvanceAgainstTheBytesLeft)
{
	const Bytes Image = {0x01, 0x02, 0x03, 0x04, 0x05};
	RawReader Raw(Image.data(), Image.data() + Image.size());
	EXPECT_EQ(Raw.ReadInt(), 0x04030201);
	EXPECT_EQ(Raw.Tell(), 4);
	// One byte is left and an int needs four, so the read must throw before it takes anything.
	EXPECT_THROW(Raw.ReadInt(), std::out_of_range);
	EXPECT_EQ(Raw.Tell(), 4) << "a failed read does not move the cursor";
	// From position 4, adding 0xFFFFFFFF in 32 bits would give 3, which looks like a valid
	// position. The count has to be compared with the bytes left, not added first.
	EXPECT_THROW(Raw.Skip(0xFFFFFFFFu), std::out_of_range) << "a count that would wrap the cursor";
	EXPECT_THROW(Raw.Seek(-1), std::out_of_range);
	EXPECT_THROW(Raw.Seek(6), std::out_of_range);
	// The end itself, position 5 of 5 bytes, is a legal place to seek to; 6 is not.
	Raw.Seek(5);
	EXPECT_TRUE(Raw.AtEnd());
}

// Shared by the plain and the optional string tests. Used and Text are compared only when
// bExpectEof is false, so the EOF cases fill them with placeholders.
struct TokenCase
{
	const char* Name;
	Bytes Image;
	bool bExpectEof;
	size_t Used;         // bytes taken when it reads
	std::u16string Text; // for string cases
};

TEST(ConObjectReader, StringLengthsAtTheirBounds)
{
	// The length is checked against the bytes left after it: with two bytes left, 2 reads and 3
	// fails. In the Windows-1252 case E9 becomes U+00E9, 80 becomes U+20AC, and the zero byte is
	// kept as a character, so 4 + 3 = 7 bytes are used.
	const TokenCase Cases[] = {
	        {"length 0 is the empty string", {0, 0, 0, 0}, false, 4, u""},
	        {"length -1", {0xFF, 0xFF, 0xFF, 0xFF}, true, 0, u""},
	        {"length equal to the bytes left", {2, 0, 0, 0, 'h', 'i'}, false, 6, u"hi"},
	        {"length one above the bytes left", {3, 0, 0, 0, 'h', 'i'}, true, 0, u""},
	        {"a length that would wrap", {0xFF, 0xFF, 0xFF, 0x7F, 'h'}, true, 0, u""},
	        {"Windows-1252 beyond ASCII, and a zero", {3, 0, 0, 0, 0xE9, 0x80, 0x00}, false, 7,
	                {u'\u00E9', u'\u20AC', 0}},
	        {"no length at all", {1, 0}, true, 0, u""},
	};
	for (const TokenCase& Case : Cases)
	{
		FString Out;
		size_t Used = 0;
		EXPECT_EQ(HitsEof(
		                  Case.Image, [&](ConObjectReader& R, RawReader& Raw) { R.ReadFString(Raw, Out); }, &Used),
		        Case.bExpectEof)
		        << Case.Name;
		if (Case.bExpectEof)
			continue;
		EXPECT_EQ(Used, Case.Used) << Case.Name;
		EXPECT_EQ(TextOf(Out), Case.Text) << Case.Name;
		// The character array counts its terminator: "hi" gives 3, and an empty string read from
		// the file gives 1, not 0.
		EXPECT_EQ(Out.GetCharArray().Num(), INT(Case.Text.size()) + 1) << Case.Name << ": one terminator";
	}
}

TEST(ConObjectReader, OptionalStringMarkers)
{
	// The sign of the marker decides: a negative one ends the token after four bytes, while zero
	// or above means a full string follows. Bytes 00 00 00 80 are the lowest int32. Marker 9 is
	// not a length; the string after it has its own, so that case uses 4 + 4 + 1 = 9 bytes.
	const TokenCase Cases[] = {
	        {"marker -1 alone", {0xFF, 0xFF, 0xFF, 0xFF, 'x'}, false, 4, u""},
	        {"any negative marker", {0x00, 0x00, 0x00, 0x80}, false, 4, u""},
	        {"marker 0 then an empty string", {0, 0, 0, 0, 0, 0, 0, 0}, false, 8, u""},
	        {"a positive marker then a string", {9, 0, 0, 0, 1, 0, 0, 0, 'a'}, false, 9, u"a"},
	        {"marker 0 with no string after it", {0, 0, 0, 0}, true, 0, u""},
	};
	for (const TokenCase& Case : Cases)
	{
		// Both targets start with text, so an absent marker has to clear them; leaving the old
		// value in place would fail.
		FString Out(TEXT("class default"));
		AnsiString Narrow("old");
		size_t Used = 0;
		ASSERT_EQ(HitsEof(
		                  Case.Image, [&](ConObjectReader& R, RawReader& Raw) { R.ReadOptionalFString(Raw, Out); },
		                  &Used),
		        Case.bExpectEof)
		        << Case.Name;
		// The narrow variant reads the same image and has to agree with the wide one on whether
		// the bytes run out.
		EXPECT_EQ(HitsEof(Case.Image, [&](ConObjectReader& R, RawReader& Raw) { R.ReadOptionalString(Raw, Narrow); }),
		        Case.bExpectEof)
		        << Case.Name;
		if (Case.bExpectEof)
			continue;
		EXPECT_EQ(Used, Case.Used) << Case.Name;
		EXPECT_EQ(TextOf(Out), Case.Text) << Case.Name;
		EXPECT_EQ(Out.GetCharArray().Num(), INT(Case.Text.size()) + 1) << Case.Name;
		EXPECT_EQ(Narrow.size(), Case.Text.size()) << Case.Name;
	}
}

TEST(ConObjectReader, ArrayCountsAtTheirBounds)
{
	struct ArrayCase
	{
		const char* Name;
		Bytes Image;
		bool bExpectEof;
		std::vector<INT> Elements;
	};
	// A count may be at most a quarter of the bytes left after it: with eight bytes left, 2 passes
	// and 3 is refused. 0x40000000 elements of four bytes make 2^32, which is 0 in 32 bits, so a
	// check that multiplies would let it through.
	const ArrayCase Cases[] = {
	        {"count 0", {0, 0, 0, 0}, false, {}},
	        {"count -1", {0xFF, 0xFF, 0xFF, 0xFF, 1, 0, 0, 0}, true, {}},
	        {"four bytes per element left exactly", {2, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, false, {1, 2}},
	        {"one element more than a quarter of the bytes left", {3, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0}, true, {}},
	        {"a count whose byte size wraps", {0x00, 0x00, 0x00, 0x40, 1, 0, 0, 0}, true, {}},
	};
	for (const ArrayCase& Case : Cases)
	{
		TArray<INT> Out;
		// The old element serves both outcomes: a successful read must replace it, even with count
		// 0, and a refused count must leave it alone.
		Out.AddItem(99);
		EXPECT_EQ(HitsEof(Case.Image, [&](ConObjectReader& R, RawReader& Raw) { R.ReadArray(Raw, Out); }),
		        Case.bExpectEof)
		        << Case.Name;
		if (Case.bExpectEof)
		{
			EXPECT_EQ(Out.Num(), 1) << Case.Name << ": a refused count sizes nothing";
			continue;
		}
		EXPECT_EQ(std::vector<INT>(Out.begin(), Out.end()), Case.Elements) << Case.Name;
	}
}

TEST(ConObjectReader, ArrayElementsStayUpToTheOneThatFails)
{
	ConFileWriter Writer;
	// After the count there are 5 + 5 + 4 + 1 = 15 bytes, and a quarter of that is 3, so the count
	// passes. The failure comes later, in the third string, which claims five characters and has
	// one.
	Writer.Int(3).String("a").String("b").Int(5).Raw({'x'});
	TArray<FString> Out;
	EXPECT_TRUE(HitsEof(Writer.Image(), [&](ConObjectReader& R, RawReader& Raw) { R.ReadArray(Raw, Out); }));
	// The array already has its full size when an element fails, so it holds 3 entries and the
	// first two keep their text. Num alone does not tell how many were read.
	ASSERT_EQ(Out.Num(), 3);
	EXPECT_EQ(TextOf(Out(1)), u"b");
}

TEST(ConObjectReader, BoolsAndByteValues)
{
	const struct
	{
		INT Raw;
		bool bBool;
		// A bool is true for any non-zero int, negative ones included. A byte value keeps the low
		// eight bits: 0x1FF gives 0xFF, and 300 - 256 gives 44.
		BYTE Byte;
	} Cases[] = {{0, false, 0}, {1, true, 1}, {2, true, 2}, {-1, true, 0xFF}, {0x1FF, true, 0xFF}, {300, true, 44}};
	for (const auto& Case : Cases)
	{
		ConFileWriter Writer;
		Writer.Int(Case.Raw);
		RawReader Raw(Writer.Image().data(), Writer.Image().data() + Writer.Size());
		ConObjectReader Reader;
		EXPECT_EQ(Reader.ReadBool(Raw), Case.bBool) << Case.Raw;
		// Goes back to the start so that the same four bytes are read a second time, now as an
		// int.
		Raw.Seek(0);
		EXPECT_EQ(BYTE(Reader.ReadInt(Raw)), Case.Byte) << Case.Raw;
	}
}

TEST(ConObjectReader, AnsiToFStringKeepsZerosAndGivesATerminator)
{
	FString Out(TEXT("longer class default"));
	// The explicit length 3 carries the embedded zero; built from the bare literal, the string
	// would end after "a".
	AnsiToFString(Out, AnsiString("a\0b", 3));
	EXPECT_EQ(TextOf(Out), (std::u16string{u'a', 0, u'b'}));
	EXPECT_EQ(Out.GetCharArray().Num(), 4);
	AnsiToFString(Out, AnsiString());
	// Even an empty source leaves one element, the terminator, while Len reports 0.
	EXPECT_EQ(Out.GetCharArray().Num(), 1);
	EXPECT_EQ(Out.Len(), 0);
}

TEST(ConObjectReader, NewObjectsBelongToTheSystemObjectWithTheModuleFlags)
{
	ConObjectReader Reader;
	EXPECT_EQ(Reader.version, 28);
	UConDialogue* Dialogue = Reader.NewObject<UConDialogue>();
	UConEventEnd* End = Reader.NewObject<UConEventEnd>();
	// The casts give the list one element type, as a dialogue pointer and an event pointer have no
	// common type the list could deduce.
	for (UObject* Object : {(UObject*)Dialogue, (UObject*)End})
	{
		EXPECT_EQ(Object->GetOuter(), GSys);
		EXPECT_EQ(Object->GetFlags(), DWORD(0x04084004));
		// The object must know its own slot: looking up its index in the global table has to lead
		// back to the same pointer.
		EXPECT_EQ(UObject::GObjObjects(Object->GetIndex()), Object) << "in the object table";
	}
	EXPECT_EQ(Dialogue->GetClass(), UConDialogue::StaticClass());
	EXPECT_EQ(End->GetClass(), UConEventEnd::StaticClass());
}

// One event record read on its own.
struct EventCase
{
	const char* Name;
	INT Version;
	std::function<void(ConFileWriter&)> Write; // the record
	UClass* Class;
	std::function<void(UConEvent&)> Check;
};

// The cast is unchecked, so T has to be the class that the same case names in Class.
template <class T>
T& As(UConEvent& Event)
{
	return (T&)Event;
}

class ConEventRecords : public testing::Test
{
protected:
	// Runs once, before the first test of this fixture. The defaults are set on the class objects
	// themselves and are not taken back here, so objects of these classes created later in the
	// same process start with them too.
	static void SetUpTestSuite()
	{
		// Class defaults as script would declare them, to see which fields a record
		// leaves alone and which a reader resets.
		UClass* Camera = UConEventMoveCamera::StaticClass();
		// A value other than zero, so that a field the reader resets to 0 can be told from one it
		// never touched.
		INT Nine = 99;
		Camera->SetDefaultValue(
		        Camera->AddProperty(TEXT("Value9"), CPT_Int, offsetof(UConEventMoveCamera, Value9)), &Nine);
		FString Default(TEXT("default"));
		Camera->SetDefaultValue(
		        Camera->AddProperty(TEXT("Text10"), CPT_String, offsetof(UConEventMoveCamera, Text10)), &Default);
		UClass* Skill = UConEventAddSkillPoints::StaticClass();
		Skill->SetDefaultValue(
		        Skill->AddProperty(TEXT("Text2"), CPT_String, offsetof(UConEventAddSkillPoints, Text2)), &Default);
		UClass* Goal = UConEventAddGoal::StaticClass();
		Goal->SetDefaultValue(
		        Goal->AddProperty(TEXT("Text2"), CPT_String, offsetof(UConEventAddGoal, Text2)), &Default);
		// True by default, so a false bFlag4 after a read proves that the reader wrote the field.
		UBOOL True = 1;
		// offsetof cannot take a bit-field, so the flag is given as the word right after Text2
		// with mask 2. Moving members around there in UConEventAddGoal would send this default to
		// the wrong place.
		Goal->SetDefaultValue(
		        Goal->AddBoolProperty(TEXT("bFlag4"), offsetof(UConEventAddGoal, Text2) + sizeof(FString), 2), &True);
	}
};

TEST_F(ConEventRecords, EveryTypeWithItsGatesAndConditionalFields)
{
	const EventCase Cases[] = {
	        {"speech", 28,
	                [](ConFileWriter& W)
	                {
		                // Event writes two envelope words, the type code and the common string;
		                // what follows is the body, in the order the reader takes it.
		                W.Event(0, "common").Int(7).String("a").Optional("b").String("c").String("d");
		                // The ints become bFlag6, bFlag7 and Byte8: 2 is true, 0 is false, and 300
		                // keeps its low byte, 44.
		                W.Int(2).Int(0).Int(300);
	                },
	                UConEventSpeech::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventSpeech& S = As<UConEventSpeech>(E);
		                EXPECT_EQ(TextOf(S.CommonText), u"common");
		                EXPECT_EQ(S.Int1, 7);
		                EXPECT_EQ(TextOf(S.Text2) + TextOf(S.Text3) + TextOf(S.Text4) + TextOf(S.Text5), u"abcd");
		                EXPECT_TRUE(S.bFlag6);
		                EXPECT_FALSE(S.bFlag7);
		                EXPECT_EQ(S.Byte8, 44);
	                }},
	        {"speech with an absent optional string", 28,
	                [](ConFileWriter& W)
	                { W.Event(0).Int(0).String("a").Absent(-7).String("c").String("d").Int(0).Int(-1).Int(1); },
	                UConEventSpeech::StaticClass(),
	                [](UConEvent& E)
	                {
		                // The marker was -7, so any negative value, not just -1, has to mean
		                // absent. The two strings after it still have to line up.
		                EXPECT_EQ(TextOf(As<UConEventSpeech>(E).Text3), u"");
		                EXPECT_TRUE(As<UConEventSpeech>(E).bFlag7);
	                }},
	        {"choice: four skipped bytes, then choices", 28,
	                [](ConFileWriter& W)
	                {
		                // The skipped word is not zero, so a reader that took it for the flag or
		                // the count would go wrong visibly. Then come the flag, where -1 is true,
		                // and the number of choices.
		                W.Event(1).Skip(0xDEADBEEF).Int(-1).Int(3);
		                // The int32 5 is there only because the optional string "go" has text. The
		                // next two choices have an absent and an empty one, and so go straight on
		                // to their two strings.
		                W.Skip().String("yes").Bool(true).Optional("go").Int(5).String("x").String("y");
		                W.Int(1).FlagRef("f", true, 3);
		                W.Skip().String("no").Bool(false).Absent().String("").String("").Int(0);
		                W.Skip().String("maybe").Bool(false).Optional("").String("").String("").Int(0);
	                },
	                UConEventChoice::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventChoice& C = As<UConEventChoice>(E);
		                EXPECT_TRUE(C.bFlag1);
		                ASSERT_EQ(C.Choices.Num(), 3);
		                UConChoice& Yes = *C.Choices(0);
		                EXPECT_EQ(TextOf(Yes.Text1), u"yes");
		                EXPECT_TRUE(Yes.bFlag3);
		                EXPECT_EQ(TextOf(Yes.Text2), u"go");
		                EXPECT_EQ(Yes.Int4, 5);
		                EXPECT_EQ(TextOf(Yes.Text5) + TextOf(Yes.Text6), u"xy");
		                ASSERT_EQ(Yes.FlagRefs.Num(), 1);
		                EXPECT_EQ(TextOf(Yes.FlagRefs(0)->Text1), u"f");
		                EXPECT_TRUE(Yes.FlagRefs(0)->bFlag2);
		                EXPECT_EQ(Yes.FlagRefs(0)->Int3, 3);
		                // A zero here is weak evidence alone, since the next token is a zero
		                // length and a mistaken read would also give 0. That read would shift
		                // everything after it, though, and break the third choice or the size
		                // check.
		                EXPECT_EQ(C.Choices(1)->Int4, 0) << "no int32 after an absent string";
		                EXPECT_EQ(C.Choices(2)->Int4, 0) << "no int32 after an empty string";
	                }},
	        {"set flag", 28, [](ConFileWriter& W) { W.Event(2).Int(2).FlagRef("a", true, 1).FlagRef("b", false, -1); },
	                UConEventSetFlag::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventSetFlag& F = As<UConEventSetFlag>(E);
		                // The count stands before the references, and no string follows the last
		                // one, unlike in the check flag record.
		                ASSERT_EQ(F.FlagRefs.Num(), 2);
		                EXPECT_EQ(TextOf(F.FlagRefs(1)->Text1), u"b");
		                EXPECT_FALSE(F.FlagRefs(1)->bFlag2);
		                EXPECT_EQ(F.FlagRefs(1)->Int3, -1);
	                }},
	        {"check flag", 28, [](ConFileWriter& W) { W.Event(3).Int(1).FlagRef("a", true, 1).String("label"); },
	                UConEventCheckFlag::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(As<UConEventCheckFlag>(E).FlagRefs.Num(), 1);
		                EXPECT_EQ(TextOf(As<UConEventCheckFlag>(E).Text2), u"label");
	                }},
	        {"check object", 28, [](ConFileWriter& W) { W.Event(4).Absent().String("obj"); },
	                UConEventCheckObject::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(TextOf(As<UConEventCheckObject>(E).Text2), u"obj");
	                }},
	        {"transfer object in version 26: no int32, and 1", 26,
	                [](ConFileWriter& W) { W.Event(5).Optional("a").Optional("b").Absent().String("c"); },
	                UConEventTransferObject::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventTransferObject& T = As<UConEventTransferObject>(E);
		                // Version 26 has no int32 at this place and the field comes out as 1. The
		                // version 27 case writes 0 to show that a zero from the file is kept and
		                // not turned into 1.
		                EXPECT_EQ(T.Int2, 1);
		                // Text4 has the absent marker, so it adds nothing and the joined text is
		                // "abc".
		                EXPECT_EQ(TextOf(T.Text1) + TextOf(T.Text3) + TextOf(T.Text4) + TextOf(T.Text5), u"abc");
	                }},
	        {"transfer object in version 27 reads the int32, 0 too", 27,
	                [](ConFileWriter& W) { W.Event(5).Optional("a").Int(0).Optional("b").Absent().String("c"); },
	                UConEventTransferObject::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(As<UConEventTransferObject>(E).Int2, 0);
	                }},
	        {"move camera, mode 1: rotator and three floats", 28,
	                [](ConFileWriter& W)
	                { W.Event(6).Int(1).Int(2).Int(3).Int(10).Int(20).Int(30).Float(1.5f).Float(2.5f).Float(3.5f); },
	                UConEventMoveCamera::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventMoveCamera& C = As<UConEventMoveCamera>(E);
		                EXPECT_EQ(C.Mode + C.Byte2 + C.Byte3, 6);
		                // The weights 1, 2 and 3 tell the axes apart: the right order gives 140,
		                // while swapping pitch and yaw would give 20 + 20 + 90 = 130.
		                EXPECT_EQ(C.Rotator5.Pitch + C.Rotator5.Yaw * 2 + C.Rotator5.Roll * 3, 10 + 40 + 90);
		                // 1.5, 2.5 and 3.5 are exact in binary, so their sum can be compared
		                // without a tolerance.
		                EXPECT_EQ(C.Float6 + C.Float7 + C.Float8, 7.5f);
		                EXPECT_EQ(C.Vector4.X + C.Vector4.Y + C.Vector4.Z, 0.f);
		                // The class defaults are 99 and "default" from the fixture, so 0 and an
		                // empty text show that the reader resets both fields even though the
		                // record does not hold them.
		                EXPECT_EQ(C.Value9, 0);
		                EXPECT_EQ(TextOf(C.Text10), u"");
	                }},
	        {"move camera, mode 257 is mode 1", 28,
	                [](ConFileWriter& W)
	                { W.Event(6).Int(257).Int(0).Int(0).Int(1).Int(1).Int(1).Float(0).Float(0).Float(1.f); },
	                UConEventMoveCamera::StaticClass(),
	                [](UConEvent& E)
	                {
		                // 257 is 0x101 and its low byte is 1. The mode has to be narrowed before
		                // the layout is chosen; compared as an int, it would not match mode 1 and
		                // the floats would stay unread.
		                EXPECT_EQ(As<UConEventMoveCamera>(E).Mode, 1);
		                EXPECT_EQ(As<UConEventMoveCamera>(E).Float8, 1.f);
	                }},
	        {"move camera, mode 2: the vector alone", 28,
	                [](ConFileWriter& W) { W.Event(6).Int(2).Int(0).Int(0).Float(1.f).Float(2.f).Float(3.f); },
	                UConEventMoveCamera::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventMoveCamera& C = As<UConEventMoveCamera>(E);
		                // Weighted again to fix the order of the axes: 1 + 2 * 2 + 3 * 3 = 14.
		                EXPECT_EQ(C.Vector4.X + C.Vector4.Y * 2 + C.Vector4.Z * 3, 14.f);
		                // The OR is zero only if all three are zero, while a sum could also cancel
		                // out.
		                EXPECT_EQ(C.Rotator5.Pitch | C.Rotator5.Yaw | C.Rotator5.Roll, 0);
		                EXPECT_EQ(C.Float6 + C.Float7 + C.Float8, 0.f);
	                }},
	        {"move camera, mode 0 and 3: the three bytes alone", 28,
	                [](ConFileWriter& W) { W.Event(6).Int(3).Int(4).Int(5); }, UConEventMoveCamera::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventMoveCamera& C = As<UConEventMoveCamera>(E);
		                // Mode 3 has no tail, so the third byte value ends the record, and the
		                // vector and the floats must be zero.
		                EXPECT_EQ(C.Byte3, 5);
		                EXPECT_EQ(C.Vector4.X + C.Vector4.Y + C.Vector4.Z + C.Float6, 0.f);
		                EXPECT_EQ(C.Value9, 0) << "reset, not the class default";
		                EXPECT_EQ(TextOf(C.Text10), u"");
	                }},
	        {"animation", 28, [](ConFileWriter& W) { W.Event(7).Absent().String("anim").Int(0x1FF).Int(4).Int(-1); },
	                UConEventAnimation::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventAnimation& A = As<UConEventAnimation>(E);
		                EXPECT_EQ(TextOf(A.Text2), u"anim");
		                // Written as 0x1FF, and only the low byte is kept. The int32 after it,
		                // Int4, keeps its whole width.
		                EXPECT_EQ(A.Byte3, 0xFF);
		                EXPECT_EQ(A.Int4, 4);
		                EXPECT_TRUE(A.bFlag5);
	                }},
	        {"trade", 28, [](ConFileWriter& W) { W.Event(8).Optional("t"); }, UConEventTrade::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(TextOf(As<UConEventTrade>(E).Text1), u"t");
	                }},
	        {"jump", 28, [](ConFileWriter& W) { W.Event(9).String("j").Int(70000); }, UConEventJump::StaticClass(),
	                [](UConEvent& E)
	                {
		                // 70000 does not fit in 16 bits, so an id narrowed on the way would be
		                // caught.
		                EXPECT_EQ(As<UConEventJump>(E).TargetConversationId, 70000);
	                }},
	        {"random", 28, [](ConFileWriter& W) { W.Event(10).Int(2).String("a").String("b").Int(1).Int(0).Int(5); },
	                UConEventRandom::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventRandom& R = As<UConEventRandom>(E);
		                // Fatal, because the lines below index both entries. The three ints after
		                // the strings are bools, and the 5 again counts as true.
		                ASSERT_EQ(R.Texts1.Num(), 2);
		                EXPECT_EQ(TextOf(R.Texts1(0)) + TextOf(R.Texts1(1)), u"ab");
		                EXPECT_TRUE(R.bFlag2);
		                EXPECT_FALSE(R.bFlag3);
		                EXPECT_TRUE(R.bFlag4);
	                }},
	        {"trigger", 28, [](ConFileWriter& W) { W.Event(11).String("t"); }, UConEventTrigger::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(TextOf(As<UConEventTrigger>(E).Text1), u"t");
	                }},
	        {"add goal, first bool false: a string and a bool follow", 28,
	                [](ConFileWriter& W) { W.Event(12).String("g").Int(0).String("desc").Int(0); },
	                UConEventAddGoal::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(TextOf(As<UConEventAddGoal>(E).Text2), u"desc");
		                // The 0 in the record must be stored over the fixture's true default, so a
		                // reader that only ever sets the flag would fail here.
		                EXPECT_FALSE(As<UConEventAddGoal>(E).bFlag4) << "read, over a true class default";
	                }},
	        {"add goal, first bool true: the record ends", 28,
	                [](ConFileWriter& W) { W.Event(12).String("g").Int(-1); }, UConEventAddGoal::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_TRUE(As<UConEventAddGoal>(E).bFlag3);
		                // Nothing follows a true first bool, yet the two fields left out differ:
		                // bFlag4 is reset to false in spite of its true default, while Text2 keeps
		                // the default text.
		                EXPECT_FALSE(As<UConEventAddGoal>(E).bFlag4);
		                EXPECT_EQ(TextOf(As<UConEventAddGoal>(E).Text2), u"default");
	                }},
	        {"add note", 28, [](ConFileWriter& W) { W.Event(13).String("n"); }, UConEventAddNote::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(TextOf(As<UConEventAddNote>(E).Text1), u"n");
	                }},
	        {"add skill points in version 27 reads the string", 27,
	                [](ConFileWriter& W) { W.Event(14).Int(50).String("s"); }, UConEventAddSkillPoints::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(As<UConEventAddSkillPoints>(E).Int1, 50);
		                EXPECT_EQ(TextOf(As<UConEventAddSkillPoints>(E).Text2), u"s");
	                }},
	        {"add skill points in version 26 keeps the string's class default", 26,
	                [](ConFileWriter& W) { W.Event(14).Int(50); }, UConEventAddSkillPoints::StaticClass(),
	                [](UConEvent& E)
	                {
		                // Below version 27 the string is not in the record and the reader leaves
		                // the field alone, so the class default survives. Resetting it, as the
		                // camera fields are reset, would change the result.
		                EXPECT_EQ(TextOf(As<UConEventAddSkillPoints>(E).Text2), u"default");
	                }},
	        {"add credits", 28, [](ConFileWriter& W) { W.Event(15).Int(-20); }, UConEventAddCredits::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(As<UConEventAddCredits>(E).Int1, -20);
	                }},
	        {"check persona", 28, [](ConFileWriter& W) { W.Event(16).Int(1).Int(258).Int(3).String("p"); },
	                UConEventCheckPersona::StaticClass(),
	                [](UConEvent& E)
	                {
		                UConEventCheckPersona& P = As<UConEventCheckPersona>(E);
		                // 258 is 0x102, so Byte2 is 2. With the weights 1, 10 and 100 the sum is
		                // 321, and each digit shows one field.
		                EXPECT_EQ(P.Byte1 + P.Byte2 * 10 + P.Int3 * 100, 1 + 20 + 300);
		                EXPECT_EQ(TextOf(P.Text4), u"p");
	                }},
	        {"comment", 28, [](ConFileWriter& W) { W.Event(17).String("c"); }, UConEventComment::StaticClass(),
	                [](UConEvent& E)
	                {
		                EXPECT_EQ(TextOf(As<UConEventComment>(E).Text1), u"c");
	                }},
	        {"end: the envelope and the common string", 28,
	                [](ConFileWriter& W) { W.Skip(0x12345678).Skip(0xFFFFFFFF).Int(18).String("bye"); },
	                UConEventEnd::StaticClass(),
	                [](UConEvent& E)
	                {
		                // This record is written without Event so that both envelope words can be
		                // non-zero; they must be skipped whatever they hold.
		                EXPECT_EQ(TextOf(E.CommonText), u"bye");
	                }},
	};
	for (const EventCase& Case : Cases)
	{
		ConFileWriter Writer;
		Case.Write(Writer);
		// Taken before the filler byte is added, so that the final cursor position can be compared
		// with the record alone.
		const size_t RecordSize = Writer.Size();
		Writer.Raw({0xAA}); // what follows the record stays unread
		ConObjectReader Reader;
		// Must be set before ReadEvent, as the version decides which fields the record is taken to
		// have.
		Reader.version = Case.Version;
		// Made only after the last write to Writer, because the reader holds plain pointers into
		// the image and a growing vector may move its bytes.
		RawReader Raw(Writer.Image().data(), Writer.Image().data() + Writer.Size());
		UConEvent* Slot = nullptr;
		UConEvent* Event = Reader.ReadEvent(Raw, Slot);
		// Fatal, since the checks below dereference the event.
		ASSERT_TRUE(Event) << Case.Name;
		EXPECT_EQ(Slot, Event) << Case.Name;
		EXPECT_EQ(size_t(Raw.Tell()), RecordSize) << Case.Name;
		EXPECT_EQ(Event->GetClass(), Case.Class) << Case.Name;
		// The type code starts at offset 8, after the two four-byte envelope words. Its low byte
		// is enough, as the codes in these cases run from 0 to 18.
		EXPECT_EQ(Event->EventType, Writer.Image()[8]) << Case.Name << ": the type code written";
		Case.Check(*Event);
	}
}

// The suite name differs from the fixture's by one letter on purpose of need: GoogleTest does not
// allow TEST and TEST_F under one suite name.
TEST(ConEventRecord, UnknownTypesFailWithNoObject)
{
	// 19 is the first code after the highest known one, -1 lies below the range, and 255 is what
	// -1 becomes when cut to a byte.
	for (INT Code : {19, -1, 255})
	{
		ConFileWriter Writer;
		Writer.Event(Code, "x");
		ConObjectReader Reader;
		RawReader Raw(Writer.Image().data(), Writer.Image().data() + Writer.Size());
		UConEvent* Slot = nullptr;
		INT ObjectsBefore = UObject::GObjObjects.Num();
		try
		{
			Reader.ReadEvent(Raw, Slot);
			ADD_FAILURE() << Code << " was read";
		}
		catch (const std::runtime_error& Error)
		{
			// An out_of_range is a logic_error, not a runtime_error, so running out of bytes would
			// not be taken for this failure.
			EXPECT_STREQ(Error.what(), "Unknown event type") << Code;
		}
		EXPECT_EQ(Slot, nullptr) << Code;
		// The code has to be rejected before an event is created; an object made first and then
		// dropped would show in the table's count.
		EXPECT_EQ(UObject::GObjObjects.Num(), ObjectsBefore) << Code;
	}
}

TEST(ConEventRecord, ATruncatedBodyLeavesTheSlotEmpty)
{
	ConFileWriter Writer;
	// Type 15 needs an int32 after the common string, and the image stops right before it. The
	// type is therefore known and the failure falls inside the body.
	Writer.Event(15, "x");
	ConObjectReader Reader;
	RawReader Raw(Writer.Image().data(), Writer.Image().data() + Writer.Size());
	UConEvent* Slot = nullptr;
	EXPECT_THROW(Reader.ReadEvent(Raw, Slot), std::out_of_range);
	// Whoever owns the slot must find it null after a failed read and not pointing to a half-read
	// event.
	EXPECT_EQ(Slot, nullptr);
}

// Notes the blocks GMalloc hands out while it sits in front of it, in order, in
// room of its own: an allocation here would come back in.
class AllocationOrder : public FMalloc
{
public:
	// Inner has to take the old allocator before the body replaces GMalloc, or the recorder would
	// forward to itself without end.
	AllocationOrder() : Inner(GMalloc) { GMalloc = this; }
	// Puts the old allocator back on every way out of the scope, also when a fatal assertion
	// returns from the test early.
	~AllocationOrder() { Stop(); }
	AllocationOrder(const AllocationOrder&) = delete;
	AllocationOrder& operator=(const AllocationOrder&) = delete;
	// Takes the recorder out of GMalloc; the blocks noted so far stay.
	void Stop()
	{
		// Makes a second call harmless, such as the destructor's after an explicit Stop, and
		// leaves GMalloc alone if something else has taken its place since.
		if (GMalloc == this)
			GMalloc = Inner;
	}
	void* Malloc(DWORD Count, const TCHAR* Tag) override { return Note(Inner->Malloc(Count, Tag)); }
	void* Realloc(void* Original, DWORD Count, const TCHAR* Tag) override
	{
		// A resized block may move, so the address that comes back is noted as a new entry.
		return Note(Inner->Realloc(Original, Count, Tag));
	}
	// The freed block's entry stays in the list. Its address may be noted again later, which is
	// why PositionOf searches from the end.
	void Free(void* Original) override { Inner->Free(Original); }
	void DumpAllocs() override {}
	void HeapCheck() override {}
	void Init() override {}
	void Exit() override {}

	// When a live block was handed out: the last time its address was, or -1. An
	// address can come back only once the block before it was released.
	INT PositionOf(const void* Block) const
	{
		for (INT Index = Count - 1; Index >= 0; Index--)
			if (Blocks[Index] == Block)
				return Index;
		return -1;
	}

private:
	void* Note(void* Block)
	{
		// Once 4096 blocks are noted, later ones are still handed out but no longer recorded, so
		// PositionOf may give -1 for them.
		if (Count < INT(std::size(Blocks)))
			Blocks[Count++] = Block;
		return Block;
	}

	FMalloc* Inner;
	void* Blocks[4096];
	INT Count = 0;
};

TEST(ConObjectReader, ObjectsComeIntoBeingInFileOrderParentsFirst)
{
	// A dialogue with a flag reference, a choice event whose choice holds a flag
	// reference, and an end event.
	ConFileWriter Writer;
	// After the dialogue's own fields come the flag reference count with one reference, then the
	// event count, 2.
	Writer.Dialogue(1, "D", "O").Int(1).FlagRef("d", true, 0).Int(2);
	Writer.Event(1).Skip().Bool(false).Int(1);
	Writer.Skip().String("c").Bool(false).Absent().String("").String("").Int(1).FlagRef("c", false, 0);
	Writer.Event(18);
	// The image is copied and the reader set up before the recorder exists, so their allocations
	// do not use up its room.
	const std::vector<uint8_t> Image = Writer.Image();
	ConObjectReader Reader;
	RawReader Raw(Image.data(), Image.data() + Image.size());
	UConDialogue* Dialogue = nullptr;
	// From here to Stop, blocks handed out through GMalloc are noted, so only ReadDialogue should
	// stand between the two.
	AllocationOrder Allocations;
	Reader.ReadDialogue(Raw, Dialogue);
	Allocations.Stop();
	ASSERT_TRUE(Raw.AtEnd());
	// The cast relies on the first event having been written with type 1.
	UConEventChoice* Choice = (UConEventChoice*)Dialogue->Events(0);
	// The expected order is that of the file: each parent, then what it holds, and the choice
	// event's whole subtree before the end event.
	const std::vector<UObject*> InOrder = {Dialogue, Dialogue->FlagRefs(0), Choice, Choice->Choices(0),
	        Choice->Choices(0)->FlagRefs(0), Dialogue->Events(1)};
	for (size_t Index = 1; Index < InOrder.size(); Index++)
	{
		// A missing block has position -1, which is below every real one and would pass the
		// comparison below unnoticed. The last object needs no such check, as it must lie above
		// the one before it.
		EXPECT_GE(Allocations.PositionOf(InOrder[Index - 1]), 0) << Index - 1;
		EXPECT_LT(Allocations.PositionOf(InOrder[Index - 1]), Allocations.PositionOf(InOrder[Index])) << Index;
	}
}
} // namespace
