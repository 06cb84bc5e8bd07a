// Names made from the same text buffer again and again: the lookup that skips the
// hash for a buffer seen before must still read what the buffer holds now.
#include <gtest/gtest.h>

#include <new>
#include <string>

#include "Core.h"
#include "FreshProcess.h"
#include "MallocFront.h"

TEST(NameLookup, ABufferReusedForOtherTextGivesThatTextsName)
{
	TCHAR Buffer[32] = {};
	auto Hold = [&](const char16_t* Text)
	{
		std::char_traits<char16_t>::copy(Buffer, Text, std::char_traits<char16_t>::length(Text) + 1);
	};
	Hold(u"LookupFirst");
	const FName First(Buffer, FNAME_Add);
	EXPECT_EQ(FName(Buffer, FNAME_Add), First);
	EXPECT_EQ(FName(Buffer, FNAME_Find), First);
	struct Case
	{
		const char* Name;
		const char16_t* Text;
		EFindName FindType;
		const char16_t* Expected; // the name's text; null for None
	};
	const Case Cases[] = {
	        {"other text is another name", u"LookupSecond", FNAME_Add, u"LookupSecond"},
	        {"the same text in another case is the same name", u"LOOKUPFIRST", FNAME_Find, u"LookupFirst"},
	        {"shorter text that the name begins", u"Lookup", FNAME_Find, nullptr},
	        {"longer text that begins with the name", u"LookupFirstAndMore", FNAME_Find, nullptr},
	        {"empty text", u"", FNAME_Add, nullptr},
	        {"None in any case", u"nOnE", FNAME_Add, nullptr},
	        {"back to the first", u"LookupFirst", FNAME_Find, u"LookupFirst"},
	};
	for (const Case& Case : Cases)
	{
		Hold(u"LookupFirst");
		EXPECT_EQ(FName(Buffer, FNAME_Find), First) << Case.Name;
		Hold(Case.Text);
		const FName Made(Buffer, Case.FindType);
		if (Case.Expected)
			EXPECT_EQ(std::u16string(*Made), Case.Expected) << Case.Name;
		else
			EXPECT_TRUE(Made.IsNone()) << Case.Name;
	}
}

TEST(NameLookup, TextLongerThanANameFindsTheNameItMade)
{
	const std::u16string Long = u"LookupLongText" + std::u16string(100, u'x');
	const FName Made(Long.c_str(), FNAME_Add);
	const std::u16string Stored(*Made);
	EXPECT_EQ(Stored, Long.substr(0, NAME_SIZE - 1));
	const INT Count = FName::Names.Num();
	// Other buffers, so that no lookup is served by the one before.
	EXPECT_EQ(FName(std::u16string(Long).c_str(), FNAME_Add), Made);
	EXPECT_EQ(FName((Long + u"yz").c_str(), FNAME_Find), Made);
	EXPECT_EQ(FName(Stored.c_str(), FNAME_Find), Made);
	EXPECT_EQ(FName::Names.Num(), Count) << "looking the text up again adds no entry";
}

TEST(NameLookup, MemoryRunningOutAsTheHashGrowsAddsNoEntry)
{
	// In a process of its own: the names made on the way stay in the name table.
	InFreshProcess(
	        []
	        {
		        // The hash's table is the one module block of a power of two from 16 KiB up
		        // that names ask for; the entries come in 256 KiB blocks.
		        RefusingMalloc Refusing(
		                [](DWORD Count, const TCHAR* Tag) {
			                return IsModuleBlock(Tag) && Count >= 16384 && Count != 256 * 1024 &&
			                       (Count & (Count - 1)) == 0;
		                });
		        for (INT Made = 0; Made < (1 << 22); Made++)
		        {
			        std::u16string Text = u"HashGrowth";
			        for (char Digit : std::to_string(Made))
				        Text += char16_t(Digit);
			        const INT Count = FName::Names.Num();
			        try
			        {
				        FName(Text.c_str(), FNAME_Add);
			        }
			        catch (const std::bad_alloc&)
			        {
				        EXPECT_EQ(FName::Names.Num(), Count);
				        EXPECT_TRUE(FName(Text.c_str(), FNAME_Find).IsNone());
				        return;
			        }
		        }
		        ADD_FAILURE() << "the hash never grew";
	        });
}
