// The conversation natives called through script code, and the exported test
// entry points with their log lines.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include "ConFileRegistry.h"
#include "ConFixture.h"
#include "LogCapture.h"
#include "ScratchFolder.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "UConversationManager.h"
#include "WholeFile.h"

namespace
{
// Runs the conversation natives from small scripts and calls the exported test entry points
// directly, checking statuses, appended dialogues and exact log lines. Both routes work on one
// process-wide registry, which the fixture replaces with an empty one around each test. A script
// test builds its code with ScriptBuilder, fills the script's locals through ScriptRun before
// executing, and reads them back afterwards. An entry point test registers its files first and
// then compares the lines that LogCapture gathered.
typedef std::vector<uint8_t> Bytes;

// The natives and entry points serve the process's registry: each test starts
// with it empty and leaves it empty.
class ConversationTest : public ScratchFolderTest
{
protected:
	void SetUp() override
	{
		ScratchFolderTest::SetUp();
		*GetConFileRegistry() = ConFileRegistry();
	}
	void TearDown() override
	{
		*GetConFileRegistry() = ConFileRegistry();
		// The base teardown comes last, the reverse of SetUp, so the registry is emptied while the
		// base fixture is still in place.
		ScratchFolderTest::TearDown();
	}
};

class ConversationScriptTest : public ConversationTest
{
protected:
	void SetUp() override
	{
		ConversationTest::SetUp();
		UClass* Class = UConversationManager::StaticClass();
		// Both natives are looked up before a test writes any script, because Script.Call needs
		// the UFunction itself and not its name.
		RegisterConFile = FindOrDeclareNative(Class, TEXT("RegisterConFile"));
		GetConversations = FindOrDeclareNative(Class, TEXT("GetConversations"));
		Manager = ConstructObject<UConversationManager>(Class);
	}

	// RegisterConFile(Name, Data) through script; its result.
	INT RegisterThroughScript(const TCHAR* Name, const Bytes& Data)
	{
		ScriptBuilder Script(UConversationManager::StaticClass());
		UProperty* Array = Script.LocalArray(TEXT("Data"), CPT_Byte);
		UProperty* Status = Script.Local(TEXT("Status"), CPT_Int);
		Script.Let(Script.Var(Status), Script.Call(RegisterConFile, {Script.Str(Name), Script.Var(Array)}));
		ScriptRun Run(Manager, Script.Finish());
		// The bytes go straight into the script local's storage, so this must happen after the run
		// exists and before Execute. The same reference then shows whether the native changed the
		// array.
		TArray<BYTE>& Local = Run.Get<TArray<BYTE>>(Array);
		for (uint8_t Byte : Data)
			Local.AddItem(Byte);
		Run.Execute();
		EXPECT_EQ(Bytes(Local.begin(), Local.end()), Data) << "the bytes are only read";
		return Run.Get<INT>(Status);
	}

	UFunction* RegisterConFile = nullptr;
	UFunction* GetConversations = nullptr;
	UConversationManager* Manager = nullptr;
};

TEST_F(ConversationScriptTest, RegisterConFileReturnsTheStatus)
{
	EXPECT_EQ(RegisterThroughScript(TEXT("Empty.con"), {}), ConStatusReaderError);
	// Forty bytes get past the error that empty data gives, so the signature is what fails here.
	EXPECT_EQ(RegisterThroughScript(TEXT("Bad.con"), Bytes(40, 'x')), ConStatusBadSignature);
	EXPECT_EQ(RegisterThroughScript(TEXT("Good.con"), DialoguesFile({1}, {1})), ConStatusOk);
	// Empty data under a new name gave ConStatusReaderError above. Getting
	// ConStatusAlreadyRegistered here shows that a known name is refused before its bytes matter.
	EXPECT_EQ(RegisterThroughScript(TEXT("Good.con"), {}), ConStatusAlreadyRegistered);
	ConFileList Files;
	GetConFileRegistry()->FilesForMission(Files, 1);
	ASSERT_EQ(Files.size(), 1u);
	EXPECT_EQ(std::u16string(Files[0]->GetPath().c_str()), u"Good.con");
}

TEST_F(ConversationScriptTest, GetConversationsAppendsToDialogs)
{
	// The file serves mission 2 and announces three dialogues, which must match the three
	// EmptyDialogue calls below.
	ConFileWriter Writer = ConFileStart(28, {2}, 3);
	EmptyDialogue(Writer, 1, "Hello", "Guard");
	EmptyDialogue(Writer, 2, "Bye", "guard");
	EmptyDialogue(Writer, 3, "Hello", "Smith");
	ASSERT_EQ(GetConFileRegistry()->RegisterFile(ToConPath(u"a"), Writer.Image().data(), INT(Writer.Size())), 0);

	ScriptBuilder Script(UConversationManager::StaticClass());
	UProperty* Dialogs = Script.LocalArray(TEXT("Dialogs"), CPT_Object);
	UProperty* Status = Script.Local(TEXT("Status"), CPT_Int);
	UProperty* Owner = Script.Local(TEXT("Owner"), CPT_String);
	std::vector<INT> Sizes;
	// Runs between the script's calls and records how long Dialogs is at that moment. The length
	// is read through the FFrame because the script's locals do not exist until the run is made.
	auto Note = [&](UObject*, FFrame& Stack)
	{
		Sizes.push_back(((FArray*)(Stack.Locals + Dialogs->Offset))->Num());
	};
	// Both filters omitted, twice: every dialogue twice.
	Script.Let(Script.Var(Status),
	        Script.Call(GetConversations, {Script.Var(Dialogs), Script.Int(2), Script.Omitted(), Script.Omitted()}));
	Script.Hook(Note);
	Script.Do(Script.Call(GetConversations, {Script.Var(Dialogs), Script.Int(2), Script.Omitted(), Script.Omitted()}));
	Script.Hook(Note);
	// An owner filter in another case, from a variable; an empty name is no filter.
	Script.Do(Script.Call(
	        GetConversations, {Script.Var(Dialogs), Script.Int(2), Script.Var(Owner), Script.Str(TEXT(""))}));
	Script.Hook(Note);
	Script.Do(Script.Call(
	        GetConversations, {Script.Var(Dialogs), Script.Int(2), Script.Omitted(), Script.Str(TEXT("hello"))}));
	Script.Hook(Note);
	// A mission without files.
	Script.Do(Script.Call(GetConversations, {Script.Var(Dialogs), Script.Int(9), Script.Omitted(), Script.Omitted()}));
	Script.Hook(Note);
	ScriptRun Run(Manager, Script.Finish());
	Run.Get<FString>(Owner) = TEXT("GUARD");
	TArray<UObject*>& Array = Run.Get<TArray<UObject*>>(Dialogs);
	// One object already in Dialogs makes every size one larger than the dialogues added: 1+3=4,
	// +3=7, +2=9 for the two guards, +2=11 for the two named Hello, and +0 for mission 9.
	Array.AddItem(Manager);
	Run.Execute();
	EXPECT_EQ(Run.Get<INT>(Status), 0);
	EXPECT_EQ(Sizes, (std::vector<INT>{4, 7, 9, 11, 11}));
	ASSERT_EQ(Array.Num(), 11);
	EXPECT_EQ(Array(0), Manager) << "what Dialogs held stays in front";
	std::vector<INT> Low;
	// The loop starts at 1 to skip Manager, which is no dialogue. The mask keeps the low 16 bits
	// of the id, which carry the number given to EmptyDialogue.
	for (INT Index = 1; Index < Array.Num(); Index++)
		Low.push_back(((UConDialogue*)Array(Index))->ConversationId & 0xFFFF);
	EXPECT_EQ(Low, (std::vector<INT>{1, 2, 3, 1, 2, 3, 1, 2, 1, 3}));
	EXPECT_EQ(Array(1), Array(4)) << "the same objects each time";
}

// A failed ASSERT_EQ leaves just this helper, so the calling test carries on.
void WriteFile(const std::u16string& Path, const Bytes& Image)
{
	ASSERT_EQ(WriteWholeFile(Path.c_str(), Image.data(), DWORD(Image.size()), true), 0);
}

class ConversationEntryPoints : public ConversationTest
{
};

TEST_F(ConversationEntryPoints, TestRegisterConversationsLogsEachFileThenTheCount)
{
	const std::u16string Good = WidePathOf("good.con"), Missing = WidePathOf("missing.con"),
	                     Bad = WidePathOf("bad.con");
	WriteFile(Good, DialoguesFile({1}, {1}));
	WriteFile(Bad, Bytes(30, 'x'));
	// Four paths give three file lines: the missing file is passed over without one, and the
	// repeated good file is reported with its refusal status. The final count covers just the file
	// that got status 0.
	const TCHAR* const Paths[] = {Good.c_str(), Missing.c_str(), Good.c_str(), Bad.c_str()};
	LogCapture Log;
	TestRegisterConversations(Paths, 4);
	EXPECT_EQ(Log.Lines,
	        (std::vector<std::u16string>{u"Conversation file \"" + Good + u"\" processed with status 0.",
	                u"Conversation file \"" + Good + u"\" processed with status 102.",
	                u"Conversation file \"" + Bad + u"\" processed with status 101.", u"Registered 1 file(s)."}));
	Log.Lines.clear();
	// A null list is accepted when the count is zero, and the summary line is still written.
	TestRegisterConversations(nullptr, 0);
	EXPECT_EQ(Log.Lines, (std::vector<std::u16string>{u"Registered 0 file(s)."}));
}

TEST_F(ConversationEntryPoints, TestGetConversationsLogsFilesAndMatches)
{
	ConFileWriter Writer = ConFileStart(28, {5}, 3);
	EmptyDialogue(Writer, 1, "Hello", "Guard");
	EmptyDialogue(Writer, 2, "Hello", nullptr);
	EmptyDialogue(Writer, 3, "Other", "");
	ASSERT_EQ(GetConFileRegistry()->RegisterFile(ToConPath(u"a"), Writer.Image().data(), INT(Writer.Size())), 0);
	LogCapture Log;
	// A null filter matches everything and is logged as '*'.
	TestGetConversations(5, nullptr, nullptr);
	// An empty owner does filter here, unlike the empty name passed through script: two dialogues
	// are called Hello, yet one is loaded.
	TestGetConversations(5, TEXT(""), TEXT("hello"));
	const Bytes Later = DialoguesFile({5}, {9});
	// Registering while the log is captured adds no line of its own. The next query finds two
	// files, so the registry is consulted afresh on each call.
	ASSERT_EQ(GetConFileRegistry()->RegisterFile(ToConPath(u"b"), Later.data(), INT(Later.size())), 0);
	TestGetConversations(5, TEXT("guard"), nullptr);
	TestGetConversations(6, nullptr, nullptr);
	EXPECT_EQ(Log.Lines, (std::vector<std::u16string>{u"Found 1 conversation file(s) for mission #5.",
	                             u"Loaded 3 dialog(s) for mission #5 with owner name '*' and name '*'.",
	                             u"Found 1 conversation file(s) for mission #5.",
	                             u"Loaded 1 dialog(s) for mission #5 with owner name '' and name 'hello'.",
	                             u"Found 2 conversation file(s) for mission #5.",
	                             u"Loaded 1 dialog(s) for mission #5 with owner name 'guard' and name '*'.",
	                             u"Found 0 conversation file(s) for mission #6.",
	                             u"Loaded 0 dialog(s) for mission #6 with owner name '*' and name '*'."}));
}
} // namespace
