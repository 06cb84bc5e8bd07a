// The container: signature, header, dialogue table and the status codes, with
// every prefix of a valid file.
#include <gtest/gtest.h>

#include "ConFixture.h"
#include "WholeFile.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Takes the image by value, so the caller's bytes stay whole and one good file can serve several
// cases.
Bytes Truncated(Bytes Image, size_t Size)
{
	Image.resize(Size);
	return Image;
}

// A short image is a reader error even if its bytes are wrong, because the signature is judged
// only once all 26 bytes are there. Of those, the last may hold any value.
TEST(ConFile, HeaderStatusCodes)
{
	// Without dialogues the image ends in its 4-byte dialogue count. Cutting 5 bytes therefore
	// removes the count and one of the 4 bytes before it.
	const Bytes Good = DialoguesFile({3}, {});
	Bytes WrongFirstByte = Good;
	WrongFirstByte[0] = 'h';
	Bytes AnyLastSignatureByte = Good;
	AnyLastSignatureByte[25] = 0xFF;
	const struct
	{
		const char* Name;
		Bytes Image;
		INT Status;
	} Cases[] = {
	        {"empty image", {}, ConStatusReaderError},
	        {"25 bytes of the signature", Truncated(Good, 25), ConStatusReaderError},
	        {"26 bytes that are not the signature", Bytes(26, 'H'), ConStatusBadSignature},
	        {"a wrong first byte before a good header", WrongFirstByte, ConStatusBadSignature},
	        {"any 26th byte", AnyLastSignatureByte, ConStatusOk},
	        {"the signature alone", Truncated(Good, 26), ConStatusReaderError},
	        {"a header cut in its mission list", Truncated(Good, 26 + 40), ConStatusReaderError},
	        {"no room for the 4 bytes before the dialogue count", Truncated(Good, Good.size() - 5),
	                ConStatusReaderError},
	};
	for (const auto& Case : Cases)
	{
		// Starts as a non-null marker that is never followed, so the checks can tell a header set
		// to null from one left untouched. A reader error must set it to null; a bad signature
		// must not write it.
		UConFileHeader* Header = (UConFileHeader*)GSys;
		ConFile File(ToConPath(u"f"), Case.Image.data(), INT(Case.Image.size()));
		EXPECT_EQ(File.ReadHeader(Header), Case.Status) << Case.Name;
		if (Case.Status == ConStatusReaderError)
		{
			EXPECT_EQ(Header, nullptr) << Case.Name;
		}
		if (Case.Status == ConStatusBadSignature)
		{
			EXPECT_EQ(Header, (UConFileHeader*)GSys) << Case.Name << ": the out reference is not written";
		}
	}
}

TEST(ConFile, ANegativeSizeIsAnEmptyImage)
{
	// A whole file behind the pointer: a size taken as about 4 GiB would read it, and
	// past its end.
	const Bytes Good = DialoguesFile({3}, {1});
	// The magnitude of -26 is the signature's length, and 0x80000000 is the lowest INT, whose
	// negation does not fit in an INT. Neither may get past the size check.
	for (INT Size : {-1, -26, INT(0x80000000)})
	{
		ConFile File(ToConPath(u"f"), Good.data(), Size);
		UConFileHeader* Header = nullptr;
		EXPECT_EQ(File.ReadHeader(Header), ConStatusReaderError) << Size;
		EXPECT_EQ(Header, nullptr) << Size;
		ConDialogueList Dialogs;
		// Reading dialogues after a failed header must also end in a status and leave the list
		// empty.
		EXPECT_EQ(File.ReadDialogs(Dialogs), ConStatusReaderError) << Size;
		EXPECT_TRUE(Dialogs.empty()) << Size;
	}
}

TEST(ConFile, HeaderRecordFieldsAndTheTableOffset)
{
	ConFileWriter Writer;
	Writer.Signature().Int(27).Qword(0x0102030405060708ull).String("three").Qword(9).String("five");
	// The first 3 after the texts is the mission count; 3, -1 and 3 are the missions. Duplicates
	// and negative numbers are kept in file order.
	Writer.String("six").String("seven").Int(3).Int(3).Int(-1).Int(3).String("stats").Skip().Int(0);
	ConFile File(ToConPath(u"f"), Writer.Image().data(), INT(Writer.Size()));
	UConFileHeader* Header = nullptr;
	ASSERT_EQ(File.ReadHeader(Header), ConStatusOk);
	EXPECT_EQ(Header->Version, 27);
	EXPECT_EQ(File.GetVersion(), 27);
	EXPECT_EQ(Header->Value2, 0x0102030405060708ull);
	EXPECT_EQ(Header->Value4, 9u);
	// Each text is different, so two fields read in the wrong order would change the joined
	// string.
	EXPECT_EQ(TextOf(Header->Text3) + TextOf(Header->Text5) + TextOf(Header->Text6) + TextOf(Header->Text7),
	        u"threefivesixseven");
	EXPECT_EQ(std::vector<INT>(Header->Missions.begin(), Header->Missions.end()), (std::vector<INT>{3, -1, 3}));
	// The table offset points at the dialogue count itself, which here is the last 4 bytes of the
	// image.
	EXPECT_EQ(File.GetDialogTableOffset(), INT(Writer.Size()) - 4);
	ConDialogueList Dialogs;
	EXPECT_EQ(File.ReadDialogs(Dialogs), ConStatusOk);
	EXPECT_TRUE(Dialogs.empty());
}

TEST(ConFile, DialogueTableStatusCodesKeepTheCompleteDialogues)
{
	ConFileWriter ThreeDialogues = ConFileStart(28, {1}, 3);
	EmptyDialogue(ThreeDialogues, 1, "a", "o");
	EmptyDialogue(ThreeDialogues, 2, "b", nullptr);
	// Marks where the third record begins, so that a case below can keep just 10 bytes of it.
	const size_t ThirdStart = ThreeDialogues.Size();
	EmptyDialogue(ThreeDialogues, 3, "c", "o");
	Bytes OneMoreByte = ThreeDialogues.Image();
	OneMoreByte.push_back(0);

	ConFileWriter BadEventType = ConFileStart(28, {1}, 2);
	EmptyDialogue(BadEventType, 1, "a", "o");
	// The end event is valid and type 19 is not. One bad event discards its whole dialogue,
	// including events already read, so only dialogue 1 remains.
	BadEventType.Dialogue(2, "b", "o").Int(0).Int(2).Event(18).Event(19);
	ConFileWriter NegativeEventType = ConFileStart(28, {1}, 2);
	EmptyDialogue(NegativeEventType, 1, "a", "o");
	NegativeEventType.Dialogue(2, "b", "o").Int(0).Int(1).Event(-1);
	ConFileWriter EventsCutShort = ConFileStart(28, {1}, 3);
	EmptyDialogue(EventsCutShort, 1, "a", "o");
	EmptyDialogue(EventsCutShort, 2, "b", "o");
	// Announces two events, but the image ends inside the second. The third dialogue is dropped
	// although its own fields and first event are complete.
	EventsCutShort.Dialogue(3, "c", "o").Int(0).Int(2).Event(18).Skip().Skip();

	// Each failing case keeps the dialogues completed before the fault. In the last one, a count
	// of 1 faces 3 remaining bytes; a quarter of 3 rounds down to 0, so the count is refused
	// before any record is read.
	const struct
	{
		const char* Name;
		Bytes Image;
		INT Status;
		size_t Dialogs;
	} Cases[] = {
	        {"records end at the end of the image", ThreeDialogues.Image(), ConStatusOk, 3},
	        {"one byte after the last record", OneMoreByte, ConStatusBytesLeft, 3},
	        {"no dialogues", ConFileStart(28, {1}, 0).Image(), ConStatusOk, 0},
	        {"the third record cut short", Truncated(ThreeDialogues.Image(), ThirdStart + 10), ConStatusReaderError, 2},
	        {"the events of the third record cut short", EventsCutShort.Image(), ConStatusReaderError, 2},
	        {"event type 19", BadEventType.Image(), ConStatusReaderError, 1},
	        {"event type -1", NegativeEventType.Image(), ConStatusReaderError, 1},
	        {"a dialogue count of -1", ConFileStart(28, {1}, -1).Image(), ConStatusReaderError, 0},
	        {"a count above a quarter of the bytes left", ConFileStart(28, {1}, 1).Raw({0, 0, 0}).Image(),
	                ConStatusReaderError, 0},
	};
	for (const auto& Case : Cases)
	{
		ConRead Read = ReadConImage(Case.Image);
		ASSERT_EQ(Read.HeaderStatus, ConStatusOk) << Case.Name;
		EXPECT_EQ(Read.DialogsStatus, Case.Status) << Case.Name;
		ASSERT_EQ(Read.Dialogs.size(), Case.Dialogs) << Case.Name;
		// Ids that run from 1 show that the kept dialogues are the leading ones, in file order.
		for (size_t Index = 0; Index < Read.Dialogs.size(); Index++)
			EXPECT_EQ(Read.Dialogs[Index]->ConversationId, INT(Index) + 1) << Case.Name;
	}
}

// Cuts one image at every length, so the end falls inside the signature, the header, strings, flag
// references, choices and events in turn. No cut may pass as a complete file: either the header or
// the dialogue table has to report a reader error.
TEST(ConFile, EveryPrefixOfAValidFileEndsInAStatus)
{
	ConFileWriter Writer = ConFileStart(28, {1, 2}, 2);
	Writer.Dialogue(1, "first", "owner").Int(1).FlagRef("f", true, 2).Int(3);
	Writer.Event(0, "c").Int(1).String("a").Absent().String("b").String("c").Int(0).Int(1).Int(2);
	Writer.Event(1).Skip().Bool(true).Int(1);
	Writer.Skip().String("c").Bool(false).Optional("x").Int(4).String("").String("").Int(1).FlagRef("g", false, 1);
	Writer.Event(9, "j").String("j").Int(2);
	EmptyDialogue(Writer, 2, "second", nullptr);
	const Bytes& Image = Writer.Image();
	// The bound is inclusive, so the last pass reads the uncut image and proves that the prefixes
	// come from a valid file.
	for (size_t Size = 0; Size <= Image.size(); Size++)
	{
		ConRead Read = ReadConImage(Truncated(Image, Size));
		if (Size == Image.size())
		{
			EXPECT_EQ(Read.HeaderStatus, ConStatusOk);
			EXPECT_EQ(Read.DialogsStatus, ConStatusOk);
			EXPECT_EQ(Read.Dialogs.size(), 2u);
		}
		else if (Read.HeaderStatus == ConStatusOk)
			EXPECT_EQ(Read.DialogsStatus, ConStatusReaderError) << Size;
		else
			EXPECT_EQ(Read.HeaderStatus, ConStatusReaderError) << Size;
	}
}

TEST(ConFile, TheVersion28BoolOfDialogues)
{
	// Raw 2 counts as true like any nonzero value. The rows for 27 and -5 leave Raw out of the
	// file and expect false; -5 also shows that versions are compared as signed numbers.
	const struct
	{
		INT Version;
		INT Raw;      // what the file holds for the bool, when it holds it
		bool bExpect; // bit 6 after reading
	} Cases[] = {{28, 1, true}, {28, 0, false}, {29, 2, true}, {27, 1, false}, {-5, 1, false}};
	UClass* Class = UConDialogue::StaticClass();
	UBOOL True = 1;
	// Makes the class default for this bit true. Otherwise a reader that skipped the field for old
	// versions would leave a zero and pass unnoticed. The offset is worked out from Text9 because
	// offsetof cannot be applied to a bit field.
	Class->SetDefaultValue(
	        Class->AddBoolProperty(TEXT("bFlag16"), offsetof(UConDialogue, Text9) + sizeof(FString), 1 << 6), &True);
	for (const auto& Case : Cases)
	{
		ConFileWriter Writer = ConFileStart(Case.Version, {1}, 1);
		Writer.Skip().Int(1).String("n").String("").Qword(0).String("").Qword(0).String("").Absent().Bool(true);
		Writer.String("").Int(1).Int(1).Int(1).Int(1).Int(1);
		if (Case.Version > 27)
			Writer.Int(Case.Raw);
		// Four flags, then 21 for Int21, then two zero counts. If the reader took a bool from a
		// version 27 file, every later field would shift by one and Int21 would come out as 0.
		Writer.Int(1).Int(1).Int(1).Int(1).Int(21).Int(0).Int(0);
		ConRead Read = ReadConImage(Writer.Image());
		ASSERT_EQ(Read.DialogsStatus, ConStatusOk) << Case.Version;
		UConDialogue& D = *Read.Dialogs[0];
		EXPECT_EQ(bool(D.bFlag16), Case.bExpect) << Case.Version;
		EXPECT_TRUE(D.bFlag10 && D.bFlag11 && D.bFlag15 && D.bFlag17 && D.bFlag20) << Case.Version;
		EXPECT_EQ(D.Int21, 21) << Case.Version;
	}
}

TEST(ConFile, ReadingTwiceGivesTwoSetsOfObjectsAndCopiesShareTheirChildren)
{
	ConFileWriter Writer = ConFileStart(28, {1}, 1);
	Writer.Dialogue(4, "name", "owner").Int(1).FlagRef("f", true, 1).Int(1).Event(11).String("t");
	ConFile File(ToConPath(u"f"), Writer.Image().data(), INT(Writer.Size()));
	UConFileHeader* Header = nullptr;
	ASSERT_EQ(File.ReadHeader(Header), ConStatusOk);
	ConDialogueList First, Second;
	ASSERT_EQ(File.ReadDialogs(First), ConStatusOk);
	ASSERT_EQ(File.ReadDialogs(Second), ConStatusOk);
	ASSERT_EQ(First.size(), 1u);
	ASSERT_EQ(Second.size(), 1u);
	// Each read builds new dialogues and new events, so changing one set leaves the other alone.
	EXPECT_NE(First[0], Second[0]);
	EXPECT_NE(First[0]->Events(0), Second[0]->Events(0));
	EXPECT_EQ(TextOf(First[0]->Name), TextOf(Second[0]->Name));
	EXPECT_EQ(TextOf(((UConEventTrigger*)Second[0]->Events(0))->Text1), u"t");

	// The copy is shallow for children: its strings have their own storage, but its flag
	// references and events are the same objects as the original's. An event changed through the
	// copy changes for the original too.
	UConDialogue Copy(*First[0]);
	EXPECT_NE(*Copy.Name, *First[0]->Name) << "a copy has its own strings";
	EXPECT_EQ(TextOf(Copy.OwnerName), u"owner");
	EXPECT_EQ(Copy.FlagRefs(0), First[0]->FlagRefs(0));
	EXPECT_EQ(Copy.Events(0), First[0]->Events(0));
}
TEST(ConFile, TheBundledSampleReadsCleanlyWithEveryEventType)
{
	ByteBuffer File;
	ASSERT_EQ(ReadWholeFile(appFromUtf8(SAMPLES_DIR "/Conversations.con").GetCharArray().GetTypedData(), File), 0);
	ConRead Read = ReadConImage(Bytes(File.begin(), File.end()));
	ASSERT_EQ(Read.HeaderStatus, ConStatusOk);
	EXPECT_EQ(Read.DialogsStatus, ConStatusOk);
	EXPECT_EQ(std::vector<INT>(Read.Header->Missions.begin(), Read.Header->Missions.end()), (std::vector<INT>{3, 4}));
	ASSERT_EQ(Read.Dialogs.size(), 3u);
	// Needs ET_Max + 1 slots because ET_Max is itself a valid event type. The comparison with an
	// all-true vector fails if the sample lacks even one type.
	std::vector<bool> Seen(ET_Max + 1, false);
	for (UConDialogue* Dialogue : Read.Dialogs)
		for (UConEvent* Event : Dialogue->Events)
			Seen[Event->EventType] = true;
	EXPECT_EQ(Seen, std::vector<bool>(ET_Max + 1, true));
	EXPECT_EQ(TextOf(Read.Dialogs[1]->OwnerName), u"\u00C9lise");
	UConEventChoice* Choice = (UConEventChoice*)Read.Dialogs[0]->Events(1);
	// The cast above is unchecked, so the type is asserted before Choices, a member of the choice
	// event, is touched.
	ASSERT_EQ(Choice->EventType, ET_Choice);
	EXPECT_EQ(Choice->Choices(0)->FlagRefs.Num(), 1);
}
} // namespace
