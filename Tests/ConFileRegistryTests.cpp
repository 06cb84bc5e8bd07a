// The registry: registration by path, the mission index, composed identifiers in
// file order, the per-mission cache, the filters and the log lines. Each test has a
// registry of its own.
#include <gtest/gtest.h>

#include "ConFileRegistry.h"
#include "ConFixture.h"
#include "LogCapture.h"

namespace
{
typedef std::vector<uint8_t> Bytes;

// Reads through every pointer in the list, so it must run before any dialogue in that list is
// destroyed.
std::vector<INT> Ids(const ConDialogueList& List)
{
	std::vector<INT> Result;
	for (UConDialogue* Dialogue : List)
		Result.push_back(Dialogue->ConversationId);
	return Result;
}

class ConFileRegistryTest : public testing::Test
{
protected:
	INT Register(const char16_t* Path, const Bytes& Image)
	{
		return Registry.RegisterFile(ToConPath(Path), Image.data(), INT(Image.size()));
	}

	// Null leaves a filter out, while an empty string is a filter of its own. The check has to be
	// an EXPECT: gtest's ASSERT macros return without a value and do not compile in a function
	// that returns a list.
	ConDialogueList Query(INT Mission, const TCHAR* Owner = nullptr, const TCHAR* Name = nullptr)
	{
		ConDialogueList List;
		EXPECT_EQ(Registry.GetConversations(List, Mission, Owner, Name), 0);
		return List;
	}

	// Reads the mission index, which later registrations still extend, and not the cached
	// dialogues. The two can therefore differ for one mission once it has been queried.
	std::vector<std::u16string> Paths(INT Mission) const
	{
		ConFileList Files;
		Registry.FilesForMission(Files, Mission);
		std::vector<std::u16string> Result;
		for (ConFile* File : Files)
			Result.push_back(File->GetPath().c_str());
		return Result;
	}

	ConFileRegistry Registry;
};

TEST_F(ConFileRegistryTest, RegistersEachPathOnce)
{
	const Bytes Good = DialoguesFile({3}, {1});
	Bytes BadSignature = Good;
	BadSignature[3] = 'X';
	EXPECT_EQ(Register(u"Bad", BadSignature), ConStatusBadSignature);
	// Thirty bytes hold the whole 26-byte signature and 4 bytes of header, so the signature passes
	// and the reader runs out after it.
	EXPECT_EQ(Register(u"Cut", Bytes(Good.begin(), Good.begin() + 30)), ConStatusReaderError);
	EXPECT_TRUE(Paths(3).empty()) << "failed registrations keep nothing";
	EXPECT_EQ(Register(u"Bad", Good), ConStatusOk) << "a path whose registration failed is free";
	EXPECT_EQ(Register(u"Bad", Good), ConStatusAlreadyRegistered);
	// An empty image on a free path would be a reader error, so this status shows that a taken
	// path is reported ahead of any fault in the bytes.
	EXPECT_EQ(Register(u"Bad", {}), ConStatusAlreadyRegistered) << "whatever the bytes";
	EXPECT_EQ(Register(u"bad", Good), ConStatusOk) << "paths differ by letter case";
	EXPECT_EQ(Register(u"", Good), ConStatusOk) << "the empty path is a key";
	// The order is by character code, not by registration: the empty path first, then 'B' (0x42)
	// before 'b' (0x62).
	EXPECT_EQ(Paths(3), (std::vector<std::u16string>{u"", u"Bad", u"bad"}));
}

TEST_F(ConFileRegistryTest, TheRegistryKeepsItsOwnCopyOfTheBytes)
{
	Bytes Image = DialoguesFile({3}, {1});
	ASSERT_EQ(Register(u"a", Image), ConStatusOk);
	// Overwrites the caller's buffer before the first query. A registry that kept only the pointer
	// would find 0xEE bytes when it reads the dialogues.
	std::fill(Image.begin(), Image.end(), 0xEE);
	EXPECT_EQ(Query(3).size(), 1u);
}

TEST_F(ConFileRegistryTest, MissionIndexFromTheHeader)
{
	// A file with an empty mission list registers without error but is found under no mission, not
	// even mission 0, as the last check shows.
	ASSERT_EQ(Register(u"none", DialoguesFile({}, {1})), ConStatusOk);
	ASSERT_EQ(Register(u"twice", DialoguesFile({3, 3}, {1})), ConStatusOk);
	EXPECT_EQ(Paths(3), (std::vector<std::u16string>{u"twice"}));
	EXPECT_EQ(Query(3).size(), 1u) << "a mission listed twice loads the file once";
	EXPECT_TRUE(Paths(0).empty());
}

// The identifier is the mission's low byte, then the file's index plus one, then the low 16 bits
// of the id. For {3, 254, -1} that is 0x03, 0xFF and 0xFFFF; mission 259 (0x103) keeps only 0x03,
// and 65536 + 5 keeps only 5.
TEST_F(ConFileRegistryTest, ComposeConversationId)
{
	const struct
	{
		INT Mission, FileIndex, Id;
		DWORD Expected;
	} Cases[] = {
	        {3, 0, 5, 0x03010005},
	        {3, 0, 65536 + 5, 0x03010005},
	        {259, 0, 5, 0x03010005},
	        {-1, 0, 5, 0xFF010005},
	        {3, 254, -1, 0x03FFFFFF},
	        {0, 1, 0x7FFF0007, 0x00020007},
	};
	for (const auto& Case : Cases)
		EXPECT_EQ(DWORD(ComposeConversationId(Case.Mission, Case.FileIndex, Case.Id)), Case.Expected)
		        << Case.Mission << " " << Case.FileIndex << " " << Case.Id;
}

TEST_F(ConFileRegistryTest, IdentifiersCarryMissionAndFileInPathOrder)
{
	ConFileWriter B = ConFileStart(28, {3}, 1);
	// The dialogue has no flag references and two events: a jump whose target is stored as plain
	// 7, and an end event.
	B.Dialogue(7, "b7", "o").Int(0).Int(2).Event(9, "jump").String("j").Int(7).Event(18);
	ASSERT_EQ(Register(u"b", B.Image()), ConStatusOk);
	// Registered second but sorted first, so "a" takes file number 1 and "b" number 2. Its ids 5
	// and 65541 share their low 16 bits, and both dialogues stay in the list under the same
	// identifier.
	ASSERT_EQ(Register(u"a", DialoguesFile({3}, {5, 65536 + 5})), ConStatusOk);
	ConDialogueList Mission3 = Query(3);
	EXPECT_EQ(Ids(Mission3), (std::vector<INT>{0x03010005, 0x03010005, 0x03020007}));
	UConEventJump* Jump = (UConEventJump*)Mission3[2]->Events(0);
	// The stored target 7 gets the same mission and file prefix as the dialogue that holds it.
	// Without that, a jump could not be matched against composed identifiers.
	EXPECT_EQ(Jump->TargetConversationId, 0x03020007);
	EXPECT_EQ(Mission3[2]->Events(1)->EventType, ET_End);
}

TEST_F(ConFileRegistryTest, MissionsThatShareTheLowByteHaveTheirOwnObjects)
{
	// As low bytes, 3 and 259 are both 0x03 and -1 is 0xFF. Equal identifiers with different
	// objects mean the cache must be keyed by the full mission number, not by the identifier's top
	// byte.
	ASSERT_EQ(Register(u"a", DialoguesFile({3, 259, -1}, {5})), ConStatusOk);
	ConDialogueList Mission3 = Query(3), Mission259 = Query(259), MissionMinus1 = Query(-1);
	ASSERT_EQ(Mission3.size(), 1u);
	ASSERT_EQ(Mission259.size(), 1u);
	EXPECT_NE(Mission3[0], Mission259[0]) << "the file is read once per mission";
	EXPECT_EQ(Ids(Mission259), Ids(Mission3));
	EXPECT_EQ(DWORD(MissionMinus1[0]->ConversationId), 0xFF010005u);
}

TEST_F(ConFileRegistryTest, TheFirstQueryOfAMissionIsCachedForGood)
{
	ASSERT_EQ(Register(u"a", DialoguesFile({3}, {1, 2})), ConStatusOk);
	ConDialogueList First = Query(3);
	// This query has to come before "b" is registered, since it is what fixes the empty result for
	// mission 4.
	EXPECT_TRUE(Query(4).empty());
	ASSERT_EQ(Register(u"b", DialoguesFile({3, 4}, {9})), ConStatusOk);
	EXPECT_EQ(Query(3), First) << "same objects, same order; the later file is not seen";
	EXPECT_TRUE(Query(4).empty()) << "an empty first result is cached too";
	EXPECT_EQ(Paths(4), (std::vector<std::u16string>{u"b"}));
}

TEST_F(ConFileRegistryTest, FiltersIgnoreCaseAndAnEmptyFilterMatchesEmptyFields)
{
	ConFileWriter Writer = ConFileStart(28, {1}, 4);
	EmptyDialogue(Writer, 1, "Greeting", "Guard");
	EmptyDialogue(Writer, 2, "Farewell", "guard");
	EmptyDialogue(Writer, 3, "greeting", "\xC9lise"); // Windows-1252 É
	// An empty name and an absent owner: the empty-string filters below must find this dialogue
	// through either field.
	EmptyDialogue(Writer, 4, "", nullptr);
	ASSERT_EQ(Register(u"a", Writer.Image()), ConStatusOk);
	const struct
	{
		const TCHAR* Owner;
		const TCHAR* Name;
		std::vector<INT> Ids; // low 16 bits
	} Cases[] = {
	        {nullptr, nullptr, {1, 2, 3, 4}},
	        {TEXT("GUARD"), nullptr, {1, 2}},
	        {TEXT("\u00E9LISE"), nullptr, {3}},
	        {nullptr, TEXT("GREETING"), {1, 3}},
	        {TEXT("guard"), TEXT("greeting"), {1}},
	        {TEXT(""), nullptr, {4}},
	        {nullptr, TEXT(""), {4}},
	        {TEXT("nobody"), nullptr, {}},
	};
	for (const auto& Case : Cases)
	{
		std::vector<INT> Low;
		// Drops the mission and file parts, so 0x01010003 compares as 3.
		for (INT Id : Ids(Query(1, Case.Owner, Case.Name)))
			Low.push_back(Id & 0xFFFF);
		EXPECT_EQ(Low, Case.Ids) << (Case.Owner ? appToUtf8(Case.Owner) : "null") << " / "
		                         << (Case.Name ? appToUtf8(Case.Name) : "null");
	}
}

TEST_F(ConFileRegistryTest, AFileThatDoesNotReadCleanlyIsLoggedAtEachFirstQuery)
{
	Bytes Image = DialoguesFile({1, 2}, {1, 2, 3});
	// Cuts into the third dialogue, which leaves two complete ones for each mission that loads
	// this file.
	Image.resize(Image.size() - 3);
	ASSERT_EQ(Register(u"broken", Image), ConStatusOk);
	Bytes Longer = DialoguesFile({1}, {4});
	Longer.push_back(0);
	ASSERT_EQ(Register(u"longer", Longer), ConStatusOk);
	LogCapture Log;
	// Two dialogues from "broken" and one from "longer". The repeated query is answered from the
	// cache and adds no log line, whereas mission 2 reads "broken" afresh and logs it again.
	EXPECT_EQ(Query(1).size(), 3u);
	EXPECT_EQ(Query(1).size(), 3u);
	EXPECT_EQ(Query(2).size(), 2u);
	EXPECT_EQ(Log.Lines, (std::vector<std::u16string>{u"Loading conversations from file broken finished with code 103",
	                             u"Loading conversations from file longer finished with code 1",
	                             u"Loading conversations from file broken finished with code 103"}));
}

// What script destroys reaches the process's registry, which these tests empty
// before and after.
class ProcessRegistryTest : public testing::Test
{
protected:
	// Assigning a new registry drops the registered paths and cached lists, so a test may reuse a
	// path such as "a" without meeting an earlier registration.
	void SetUp() override { *GetConFileRegistry() = ConFileRegistry(); }
	void TearDown() override { *GetConFileRegistry() = ConFileRegistry(); }

	static ConDialogueList Query(INT Mission)
	{
		ConDialogueList List;
		GetConFileRegistry()->GetConversations(List, Mission, nullptr, nullptr);
		return List;
	}
	static INT Register(const char16_t* Path, const Bytes& Image)
	{
		return GetConFileRegistry()->RegisterFile(ToConPath(Path), Image.data(), INT(Image.size()));
	}
};

TEST_F(ProcessRegistryTest, DestroyedDialoguesAreNotHandedOut)
{
	ASSERT_EQ(Register(u"a", DialoguesFile({1}, {1, 2, 3})), ConStatusOk);
	ConDialogueList First = Query(1);
	ASSERT_EQ(First.size(), 3u);
	// Covers both ways an object can go: destroyed while its memory remains, and deleted outright.
	// The cached list must lose both entries and keep the same object for the middle one.
	First[0]->ConditionalDestroy();
	delete First[2];
	EXPECT_EQ(Query(1), (ConDialogueList{First[1]}));
}

TEST_F(ProcessRegistryTest, AnObjectAtTheAddressOfAReleasedDialogueIsNotTakenForIt)
{
	// Missions 1 and 2 with one dialogue each: mission 2's dialogue is made after
	// mission 1's is released, and the allocator may hand it the same address.
	ASSERT_EQ(Register(u"one", DialoguesFile({1}, {11})), ConStatusOk);
	ASSERT_EQ(Register(u"two", DialoguesFile({2}, {22})), ConStatusOk);
	ConDialogueList Mission1 = Query(1);
	ASSERT_EQ(Mission1.size(), 1u);
	// The delete must come before the query for mission 2; otherwise the old address is still
	// occupied and cannot be reused.
	delete Mission1[0];
	const ConDialogueList Mission2 = Query(2);
	ASSERT_EQ(Mission2.size(), 1u);
	// Mission 1 must stay empty even if a live dialogue now sits at the old address, so checking a
	// cached pointer against live objects would not be enough. The stale pointer is only compared
	// for the message, never followed.
	EXPECT_TRUE(Query(1).empty()) << (Mission2[0] == Mission1[0] ? "at the same address" : "at another address");
	EXPECT_EQ(Query(2), Mission2);
}

TEST_F(ConFileRegistryTest, AMissionLoadsAtMost255Files)
{
	char16_t Path[] = u"f000";
	for (INT Index = 0; Index < 256; Index++)
	{
		// Zero-padded digits make path order equal numeric order: index 137 gives "f137", and
		// "f255" sorts last.
		Path[1] = char16_t(u'0' + Index / 100);
		Path[2] = char16_t(u'0' + Index / 10 % 10);
		Path[3] = char16_t(u'0' + Index % 10);
		ASSERT_EQ(Register(Path, DialoguesFile({7}, {1})), ConStatusOk);
	}
	LogCapture Log;
	ConDialogueList Mission7 = Query(7);
	ASSERT_EQ(Mission7.size(), 255u);
	EXPECT_EQ(DWORD(Mission7[0]->ConversationId), 0x07010001u);
	// File index 254 is stored as 255, the largest value its byte can hold. A 256th file would
	// need 0x100 and spill into the mission byte, so it is skipped and logged.
	EXPECT_EQ(DWORD(Mission7[254]->ConversationId), 0x07FF0001u);
	EXPECT_EQ(
	        Log.Lines, (std::vector<std::u16string>{
	                           u"Conversation file f255 not loaded for mission 7: a mission holds at most 255 files"}));
}
} // namespace
