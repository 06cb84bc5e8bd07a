// The display-mode list through DirectDraw: the modes of one depth, 640 pixels wide or more,
// sorted by width and then height with repeats kept, appended to what the list holds; each
// failing step leaves the list alone, and everything taken is let go in reverse order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DisplayModes.h"
#include "StandInFaults.h"

namespace
{
// A mode's size as the list's rectangles carry it in right and bottom. Equality lets EXPECT_EQ
// compare whole lists at once, and the output operator below makes a mismatch print as 800x600
// instead of raw bytes.
struct Size
{
	LONG Width, Height;
	bool operator==(const Size& Other) const { return Width == Other.Width && Height == Other.Height; }
};

std::ostream& operator<<(std::ostream& Out, const Size& Each)
{
	return Out << Each.Width << "x" << Each.Height;
}

typedef std::vector<Size> Sizes;

// The rectangles' sizes; each rectangle starts at (0, 0).
Sizes SizesOf(const TModuleVector<RECT>& Modes)
{
	Sizes Out;
	for (const RECT& Mode : Modes)
	{
		EXPECT_EQ(Mode.left, 0);
		EXPECT_EQ(Mode.top, 0);
		Out.push_back({Mode.right, Mode.bottom});
	}
	return Out;
}

// An empty vector goes through as a count of 0, which is how the case without modes is set up.
void GiveModes(const std::vector<StandInDisplayMode>& Modes)
{
	StandInOverrideDisplayModes(Modes.data(), UINT(Modes.size()));
}

// Faults are cleared on both sides of a test, so one that is armed and never reached cannot carry
// over into the next test.
class DisplayModes : public testing::Test
{
protected:
	void SetUp() override { StandInClearFaults(); }
	void TearDown() override { StandInClearFaults(); }
};

// What the list holds before each call: it is appended to.
const RECT Earlier = {0, 0, 1, 2};
} // namespace

TEST_F(DisplayModes, ModesOfTheDepthComeSortedWithRepeatsAndWithoutNarrowOnes)
{
	struct Case
	{
		const char* Name;
		std::vector<StandInDisplayMode> Given;
		INT BitsPerPixel;
		Sizes Expected;
	};
	// Width decides before height: 1024x384 comes after 800x600 although it is lower.
	const Case Cases[] = {
	        {"the narrow one dropped, the repeat kept",
	                {{800, 600, 32}, {640, 480, 32}, {320, 200, 32}, {640, 480, 32}, {1024, 384, 32}}, 32,
	                {{640, 480}, {640, 480}, {800, 600}, {1024, 384}}},
	        {"by height within a width; 639 is too narrow, heights are not filtered",
	                {{800, 600, 16}, {800, 480, 16}, {639, 480, 16}, {640, 1, 16}}, 16,
	                {{640, 1}, {800, 480}, {800, 600}}},
	        {"only the depth asked for", {{800, 600, 16}, {1024, 768, 32}, {640, 480, 8}}, 32, {{1024, 768}}},
	        {"a depth no mode has", {{800, 600, 16}, {1024, 768, 32}}, 24, {}},
	        {"no modes at all", {}, 32, {}},
	};
	for (const Case& Case : Cases)
	{
		GiveModes(Case.Given);
		// The list starts with an entry, so appending can be told from replacing. That entry's
		// width of 1 is below 640, so it also shows that the filter leaves alone what was there
		// before.
		TModuleVector<RECT> Modes = {Earlier};
		EXPECT_TRUE(EnumerateDisplayModes(Modes, Case.BitsPerPixel)) << Case.Name;
		Sizes Expected = {{1, 2}};
		Expected.insert(Expected.end(), Case.Expected.begin(), Case.Expected.end());
		EXPECT_EQ(SizesOf(Modes), Expected) << Case.Name;
	}
}

TEST_F(DisplayModes, EachFailingStepLeavesTheListAndLetsGoInReverseOrder)
{
	// Each of the next four strings is the record up to and including one step, so a case's
	// expected record is the string of its last attempted step followed by the releases that undo
	// the earlier ones.
	const std::string Loaded = "LoadLibraryW ddraw\n";
	const std::string Created = Loaded + "DirectDrawCreate\n";
	const std::string Queried = Created + "IDirectDraw::QueryInterface IDirectDraw2\n";
	const std::string Enumerated = Queried + "IDirectDraw2::EnumDisplayModes\n";
	const std::string Freed = "FreeLibrary libddraw.so\n";
	const std::string BothReleased = "IDirectDraw2::Release 0\nIDirectDraw::Release 0\n" + Freed;
	struct Case
	{
		const char* Name;
		EStandInFault Fault;
		bool bListed;
		std::string Record;
	};
	// The failing call is itself in the record, except for the library load, which leaves the
	// record empty. Only what was obtained is released: without IDirectDraw2 there is no
	// IDirectDraw2::Release line.
	const Case Cases[] = {
	        {"no library", FAULT_LoadLibrary, false, ""},
	        {"no DirectDraw object", FAULT_DirectDrawCreate, false, Created + Freed},
	        {"no IDirectDraw2", FAULT_DirectDrawQueryInterface, false, Queried + "IDirectDraw::Release 0\n" + Freed},
	        {"no enumeration", FAULT_DirectDrawEnumDisplayModes, false, Enumerated + BothReleased},
	        {"every step succeeds", FAULT_Count, true, Enumerated + BothReleased},
	};
	for (const Case& Case : Cases)
	{
		// The cases share the fault state, so the previous fault goes before the next is armed.
		// Recording starts last, to cover the enumeration alone.
		StandInClearFaults();
		GiveModes({{800, 600, 32}});
		StandInArmFault(Case.Fault, 0);
		StandInStartRecord();
		TModuleVector<RECT> Modes = {Earlier};
		EXPECT_EQ(EnumerateDisplayModes(Modes, 32), Case.bListed) << Case.Name;
		const Sizes Expected = Case.bListed ? Sizes{{1, 2}, {800, 600}} : Sizes{{1, 2}};
		EXPECT_EQ(SizesOf(Modes), Expected) << Case.Name;
		EXPECT_EQ(StandInRecordedCalls(), Case.Record) << Case.Name;
	}
}
