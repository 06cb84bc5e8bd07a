// A folder of each test's own for the files it makes: created empty before the test
// and removed with everything in it after it, so tests never see each other's files,
// whether they run one per process or all in one, in any order.
//
//     class WholeFileTest : public ScratchFolderTest {};
//     TEST_F(WholeFileTest, ReadsTheWholeFile) { WriteText(PathOf("a.bin"), "abc"); ... }
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <filesystem>
#include <string>

// ASCII text as UTF-16, for paths and names that tests spell in ASCII.
inline std::u16string Wide(const std::string& Ascii)
{
	return std::u16string(Ascii.begin(), Ascii.end());
}

// A path as the Windows stand-in hands it back: separated by backslashes.
inline std::string Backslashed(std::string Path)
{
	for (char& Character : Path)
		if (Character == '/')
			Character = '\\';
	return Path;
}

class ScratchFolderTest : public testing::Test
{
protected:
	void SetUp() override
	{
#ifdef TEST_SCRATCH_DIR
		const std::string Root = TEST_SCRATCH_DIR;
#else
		const std::string Root = "/tmp";
#endif
		std::filesystem::create_directories(Root);
		const testing::TestInfo* Test = testing::UnitTest::GetInstance()->current_test_info();
		std::string Template = Root + "/" + Test->test_suite_name() + "." + Test->name() + ".XXXXXX";
		ASSERT_NE(mkdtemp(Template.data()), nullptr) << Template;
		Folder = Template;
	}
	void TearDown() override
	{
		std::error_code Ignored;
		std::filesystem::remove_all(Folder, Ignored);
	}

	// A path inside the folder; Name may name sub-folders with '/'.
	std::string PathOf(const std::string& Name) const
	{
		return Folder + "/" + Name;
	}
	// The same as UTF-16, for the kernel's and the engine's calls; the path is ASCII.
	std::u16string WidePathOf(const std::string& Name) const
	{
		return Wide(PathOf(Name));
	}

	std::string Folder;
};
