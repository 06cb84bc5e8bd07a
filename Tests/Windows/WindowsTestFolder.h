// What the Windows stand-in's file tests share: a folder of each test's own,
// removed when the test ends, and ASCII text as UTF-16.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::u16string Wide(const std::string& Ascii)
{
	return std::u16string(Ascii.begin(), Ascii.end());
}

class WindowsTestFolder : public ::testing::Test
{
protected:
	std::string Directory;

	void SetUp() override
	{
		char Template[] = "/tmp/WindowsTests.XXXXXX";
		ASSERT_NE(mkdtemp(Template), nullptr);
		Directory = Template;
	}
	void TearDown() override { std::filesystem::remove_all(Directory); }

	std::string PathOf(const std::string& Name) const { return Directory + "/" + Name; }
};
