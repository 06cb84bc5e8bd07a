// The engine's file manager on the file system: the parts of each operation that the
// natives never ask for (attributes, trees, flushing) and the edges of copies and listings.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "Core.h"
#include "ScratchFolder.h"

namespace fs = std::filesystem;

// Files are prepared and checked with the standard library, not with the file manager, so that an
// error in the manager's own reading or writing cannot hide itself.
class FileManagerOnDisk : public ScratchFolderTest
{
protected:
	// The string is returned by value, so the pointer that a caller takes from it with * lasts
	// until the end of the full expression: long enough for the call it is passed to, too short to
	// store.
	FString WidePath(const std::string& Name) const { return appFromUtf8(PathOf(Name).c_str()); }
	void Write(const std::string& Name, const std::string& Text) const
	{
		// The stream is a temporary that closes at the semicolon, so the bytes are in the file
		// before the manager is asked for it.
		std::ofstream(PathOf(Name), std::ios::binary | std::ios::trunc) << Text;
	}
	std::string Read(const std::string& Name) const
	{
		std::ifstream In(PathOf(Name), std::ios::binary);
		return std::string(std::istreambuf_iterator<char>(In), {});
	}
};

TEST_F(FileManagerOnDisk, CopyKeepsTheWriteTimeOnlyWithAttributes)
{
	Write("source", "bytes");
	// Two days back, so that a copy written now cannot match the old time by chance.
	const fs::file_time_type Old = fs::last_write_time(PathOf("source")) - std::chrono::hours(48);
	fs::last_write_time(PathOf("source"), Old);
	// The destination comes first, then the source. The copy that keeps the time differs from this
	// one in its fifth and seventh arguments.
	EXPECT_EQ(GFileManager->Copy(*WidePath("plain"), *WidePath("source"), 1, 0, 0, 0, 0), DWORD(COPY_Ok));
	EXPECT_NE(fs::last_write_time(PathOf("plain")), Old);
	EXPECT_EQ(GFileManager->Copy(*WidePath("kept"), *WidePath("source"), 1, 0, 1, 0, 1), DWORD(COPY_Ok));
	EXPECT_EQ(fs::last_write_time(PathOf("kept")), Old);
	EXPECT_EQ(Read("kept"), "bytes");
}

TEST_F(FileManagerOnDisk, CopyMakesMissingFoldersOnlyWhenAsked)
{
	Write("source", "bytes");
	// A failed copy must not leave even the first folder of the path behind.
	EXPECT_EQ(GFileManager->Copy(*WidePath("a/b/copy"), *WidePath("source"), 1, 0, 0, 0, 0), DWORD(COPY_WriteFailed));
	EXPECT_FALSE(fs::exists(PathOf("a")));
	EXPECT_EQ(GFileManager->Copy(*WidePath("a/b/copy"), *WidePath("source"), 1, 0, 0, 1, 0), DWORD(COPY_Ok));
	EXPECT_EQ(Read("a/b/copy"), "bytes");
}

TEST_F(FileManagerOnDisk, CopyRefusesItselfFoldersAndMissingSources)
{
	Write("source", "bytes");
	fs::create_directory(PathOf("folder"));
	// Trouble with the destination gives COPY_Refused, trouble with the source COPY_ReadFailed.
	// Copying a file onto itself could empty it on opening for writing, hence the check of its
	// bytes below.
	EXPECT_EQ(GFileManager->Copy(*WidePath("source"), *WidePath("source"), 1, 1, 0, 0, 0), DWORD(COPY_Refused));
	EXPECT_EQ(GFileManager->Copy(*WidePath("folder"), *WidePath("source"), 1, 1, 0, 0, 0), DWORD(COPY_Refused));
	EXPECT_EQ(GFileManager->Copy(*WidePath("copy"), *WidePath("folder"), 1, 1, 0, 0, 0), DWORD(COPY_ReadFailed));
	EXPECT_EQ(GFileManager->Copy(*WidePath("copy"), *WidePath("missing"), 1, 1, 0, 0, 0), DWORD(COPY_ReadFailed));
	EXPECT_EQ(Read("source"), "bytes");
	// Nothing of a refused or failed copy is left beside the destination.
	EXPECT_EQ(std::distance(fs::directory_iterator(Folder), fs::directory_iterator()), 2);
}

TEST_F(FileManagerOnDisk, MoveRenamesFoldersAndKeepsExistingOnes)
{
	fs::create_directories(PathOf("from/inner"));
	fs::create_directory(PathOf("taken"));
	// The target is an empty folder, which a plain POSIX rename would replace without complaint,
	// so the refusal has to come from the manager. The source must survive it, since the next line
	// moves it.
	EXPECT_FALSE(GFileManager->Move(*WidePath("taken"), *WidePath("from"), 1, 1, 0));
	EXPECT_TRUE(GFileManager->Move(*WidePath("to"), *WidePath("from"), 1, 0, 0));
	EXPECT_TRUE(fs::is_directory(PathOf("to/inner")));
	EXPECT_FALSE(fs::exists(PathOf("from")));
}

TEST_F(FileManagerOnDisk, ListingsLeaveOutTheDotEntriesAndTakeBackslashes)
{
	Write("b.txt", "");
	Write("a.txt", "");
	Write("readme", "");
	// The pattern ends in one backslash and *.*, which also has to match readme, a name without a
	// dot. The names are expected in order although b.txt was written first.
	TArray<FString> Found = GFileManager->FindFiles(*appFromUtf8((Folder + "\\*.*").c_str()), 1, 1);
	std::vector<std::string> Names;
	for (const FString& Name : Found)
		Names.push_back(appToUtf8(*Name));
	EXPECT_EQ(Names, (std::vector<std::string>{"a.txt", "b.txt", "readme"}));
}

TEST_F(FileManagerOnDisk, FileSizeOfTwoGibibytesOrMoreIsUnknown)
{
	Write("big", "");
	// 0x80000000 is one more than the largest INT and would turn negative in 32 bits; 0x7FFFFFFF
	// is the last size that fits. Resizing sets the length without the test writing that many
	// bytes.
	fs::resize_file(PathOf("big"), 0x80000000ULL);
	EXPECT_EQ(GFileManager->FileSize(*WidePath("big")), -1);
	fs::resize_file(PathOf("big"), 0x7FFFFFFFULL);
	EXPECT_EQ(GFileManager->FileSize(*WidePath("big")), 0x7FFFFFFF);
}

TEST_F(FileManagerOnDisk, DeleteDirectoryLeavesTheTargetOfALink)
{
	fs::create_directories(PathOf("real/inner"));
	fs::create_directory_symlink(PathOf("real"), PathOf("link"));
	// The call asks for the whole tree, so following the link would empty the real folder; inner
	// shows that it did not.
	EXPECT_FALSE(GFileManager->DeleteDirectory(*WidePath("link"), 1, 1));
	EXPECT_TRUE(fs::is_directory(PathOf("real/inner")));
}
