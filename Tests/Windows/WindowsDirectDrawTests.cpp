// The DirectDraw stand-in, reached as programs reach it, through LoadLibraryW: its object and
// interfaces with their own references, the enumeration of display modes with its filter, the
// display's modes read from a folder laid out as the kernel's connectors are, and its faults.
#include "Windows.h"
#include "ScratchFolder.h"
#include "StandInFaults.h"
#include "ddraw.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <tuple>
#include <vector>

namespace
{
// GetProcAddress returns an untyped function pointer, so the export can only be called through a
// type that matches its parameters and calling convention.
typedef HRESULT(WINAPI* FDirectDrawCreate)(GUID*, LPDIRECTDRAW*, IUnknown*);

// Reduces a surface description to the three values most comparisons need, so that an expected
// list can be written as {{640, 480, 16}}.
struct Mode
{
	DWORD Width, Height, BitCount;
	bool operator==(const Mode& Other) const
	{
		// The tuples hold references and compare field by field; a field added to Mode takes no
		// part in equality until it is added to both sides here.
		return std::tie(Width, Height, BitCount) == std::tie(Other.Width, Other.Height, Other.BitCount);
	}
};

// GoogleTest finds this operator through Mode's namespace and prints a mismatch as 640x480x16
// instead of as raw bytes.
std::ostream& operator<<(std::ostream& Out, const Mode& Each)
{
	return Out << Each.Width << "x" << Each.Height << "x" << Each.BitCount;
}

typedef std::vector<Mode> Modes;

// What travels through the callback's context pointer. Collect only appends, so reusing one object
// for a second enumeration adds to the first one's results unless Seen is cleared.
struct Enumeration
{
	std::vector<DDSURFACEDESC> Seen;
	// The default is a count that is never reached, so an enumeration runs to its end unless a
	// test lowers it.
	size_t StopAfter = SIZE_MAX;
};

// Copies each description, so that the results stay valid after the enumeration has returned.
HRESULT WINAPI Collect(LPDDSURFACEDESC SurfaceDesc, LPVOID Context)
{
	Enumeration& Into = *(Enumeration*)Context;
	Into.Seen.push_back(*SurfaceDesc);
	// The count is taken after the append. With StopAfter at 2 the first call continues (1 < 2)
	// and the second cancels, leaving two entries; even a StopAfter of 0 would keep one.
	return Into.Seen.size() >= Into.StopAfter ? DDENUMRET_CANCEL : DDENUMRET_OK;
}

// Order and repeats are kept, since the tests check both.
Modes ModesOf(const std::vector<DDSURFACEDESC>& Seen)
{
	Modes Out;
	for (const DDSURFACEDESC& Desc : Seen)
		Out.push_back({Desc.dwWidth, Desc.dwHeight, Desc.ddpfPixelFormat.dwRGBBitCount});
	return Out;
}

// Stores every value whatever Flags says, so a test can pass values whose flag is not set and see
// that they are ignored.
DDSURFACEDESC Filter(DWORD Flags, DWORD Width, DWORD Height, DWORD BitCount)
{
	DDSURFACEDESC Desc = {};
	// Both structures carry their own size, and a filter with a wrong dwSize is refused, so a
	// usable filter needs this.
	Desc.dwSize = sizeof(Desc);
	Desc.dwFlags = Flags;
	Desc.dwWidth = Width;
	Desc.dwHeight = Height;
	Desc.ddpfPixelFormat.dwSize = sizeof(DDPIXELFORMAT);
	Desc.ddpfPixelFormat.dwFlags = DDPF_RGB;
	Desc.ddpfPixelFormat.dwRGBBitCount = BitCount;
	return Desc;
}

// An empty list is handed over as a count of zero, which the tests use for a display that has no
// modes.
void OverrideModes(const Modes& List)
{
	std::vector<StandInDisplayMode> Given;
	for (const Mode& Each : List)
		Given.push_back({Each.Width, Each.Height, Each.BitCount});
	StandInOverrideDisplayModes(Given.data(), UINT(Given.size()));
}

// Gives each test a scratch folder, no armed faults and the library loaded by name. The base class
// is set up first and torn down last.
class WindowsDirectDraw : public ScratchFolderTest
{
protected:
	void SetUp() override
	{
		ScratchFolderTest::SetUp();
		StandInClearFaults();
		Library = LoadLibraryW(u"ddraw");
		// A fatal failure in SetUp makes GoogleTest skip the test body, so no test calls through a
		// null Create.
		ASSERT_NE(Library, nullptr);
		// The step through void (*)() is the usual way to convert between unrelated function
		// pointer types without a compiler warning.
		Create = (FDirectDrawCreate)(void (*)())GetProcAddress(Library, "DirectDrawCreate");
		ASSERT_NE(Create, nullptr);
	}
	void TearDown() override
	{
		StandInClearFaults();
		// The interfaces' code lives in the library, so a test has to release its interfaces
		// before this point.
		FreeLibrary(Library);
		ScratchFolderTest::TearDown();
	}

	// The object's IDirectDraw2 interface, the first interface released already.
	IDirectDraw2* MakeSecond()
	{
		IDirectDraw* First = nullptr;
		EXPECT_EQ(Create(nullptr, &First, nullptr), DD_OK);
		IDirectDraw2* Second = nullptr;
		EXPECT_EQ(First->QueryInterface(IID_IDirectDraw2, (void**)&Second), S_OK);
		// The object now lives by the IDirectDraw2 reference alone; the caller owns that reference
		// and has to release it.
		First->Release();
		return Second;
	}

	// What an enumeration with Filter reports, or an empty list when it fails.
	Modes Enumerate(LPDDSURFACEDESC Filter = nullptr)
	{
		// Each call makes a new object, so the result reflects the override or the connector
		// folder as it stands now.
		IDirectDraw2* Second = MakeSecond();
		Enumeration Into;
		// ASSERT_EQ cannot be used in a function that returns a value, so a failure is recorded
		// here and the test goes on.
		EXPECT_EQ(Second->EnumDisplayModes(0, Filter, &Into, &Collect), DD_OK);
		Second->Release();
		return ModesOf(Into.Seen);
	}

	// A null Status or ModesText leaves that file out altogether, which is a different case from
	// an empty file.
	void WriteConnector(const std::string& Name, const char* Status, const char* ModesText)
	{
		// Also makes the drm folder itself on the first call; until then the folder does not
		// exist.
		std::filesystem::create_directories(PathOf("drm/" + Name));
		if (Status)
			std::ofstream(PathOf("drm/" + Name + "/status")) << Status;
		if (ModesText)
			std::ofstream(PathOf("drm/" + Name + "/modes")) << ModesText;
	}

	HMODULE Library = nullptr;
	FDirectDrawCreate Create = nullptr;
};
} // namespace

TEST_F(WindowsDirectDraw, CreationRefusesWhatItCannotMake)
{
	// Gives a non-null address that is never called through. Made starts with it, so finding null
	// afterwards proves that Create wrote to it.
	int Stale = 0;
	IDirectDraw* Made = (IDirectDraw*)&Stale;
	GUID Display = {1, 2, 3, {4, 5, 6, 7, 8, 9, 10, 11}};
	IUnknown* Outer = (IUnknown*)&Stale;
	EXPECT_EQ(Create(nullptr, nullptr, nullptr), DDERR_INVALIDPARAMS);
	EXPECT_EQ(Create(&Display, &Made, nullptr), DDERR_INVALIDPARAMS);
	EXPECT_EQ(Made, nullptr);
	EXPECT_EQ(Create(nullptr, &Made, Outer), CLASS_E_NOAGGREGATION);
	EXPECT_EQ(Made, nullptr);
}

TEST_F(WindowsDirectDraw, EachInterfaceCountsItsOwnReferences)
{
	IDirectDraw* First = nullptr;
	ASSERT_EQ(Create(nullptr, &First, nullptr), DD_OK);
	void* Same = nullptr;
	ASSERT_EQ(First->QueryInterface(IID_IUnknown, &Same), S_OK);
	// IUnknown and IDirectDraw share one pointer, so this query adds to the count of First.
	EXPECT_EQ(Same, First);
	IDirectDraw2* Second = nullptr;
	ASSERT_EQ(First->QueryInterface(IID_IDirectDraw2, (void**)&Second), S_OK);
	ASSERT_NE(Second, nullptr);
	EXPECT_NE((void*)Second, (void*)First);
	void* Again = nullptr;
	ASSERT_EQ(Second->QueryInterface(IID_IDirectDraw, &Again), S_OK);
	EXPECT_EQ(Again, First) << "every interface hands out the others";
	const IID Other = {0x12345678, 1, 2, {3, 4, 5, 6, 7, 8, 9, 10}};
	// Starts non-null, so the null below shows that a failed query clears its output.
	void* Unknown = &Same;
	EXPECT_EQ(First->QueryInterface(Other, &Unknown), E_NOINTERFACE);
	EXPECT_EQ(Unknown, nullptr);

	// First stands at three: creation, the IUnknown query and the query back from Second. Second
	// has a count of one, which these releases leave alone.
	EXPECT_EQ(First->Release(), 2u);
	EXPECT_EQ(First->Release(), 1u);
	EXPECT_EQ(Second->AddRef(), 2u);
	EXPECT_EQ(Second->Release(), 1u);
	EXPECT_EQ(First->Release(), 0u);
	// The second interface keeps the object, and its modes, after the first has gone.
	OverrideModes({{640, 480, 16}});
	Enumeration Into;
	EXPECT_EQ(Second->EnumDisplayModes(0, nullptr, &Into, &Collect), DD_OK);
	EXPECT_EQ(ModesOf(Into.Seen), (Modes{{640, 480, 16}}));
	EXPECT_EQ(Second->Release(), 0u);
}

TEST_F(WindowsDirectDraw, GivenModesComeAsGivenAndTheFilterPicksAmongThem)
{
	// Unsorted and with 800x600x32 twice, so that sorting or dropping repeats would change the
	// result.
	const Modes Given = {{800, 600, 32}, {640, 480, 16}, {320, 200, 8}, {640, 480, 32}, {800, 600, 32}};
	OverrideModes(Given);
	struct Case
	{
		const char* Name;
		DDSURFACEDESC Filter;
		Modes Expected;
	};
	// Only fields named in the flags count, and all named ones must match: height 200 with depth 8
	// leaves 320x200x8 alone. The last row sets 1x1x1 without any flag and so gets the whole list.
	const Case Cases[] = {
	        {"RGB bit count", Filter(DDSD_PIXELFORMAT, 0, 0, 32), {{800, 600, 32}, {640, 480, 32}, {800, 600, 32}}},
	        {"a depth no mode has", Filter(DDSD_PIXELFORMAT, 0, 0, 24), {}},
	        {"width", Filter(DDSD_WIDTH, 640, 0, 0), {{640, 480, 16}, {640, 480, 32}}},
	        {"height and depth", Filter(DDSD_HEIGHT | DDSD_PIXELFORMAT, 0, 200, 8), {{320, 200, 8}}},
	        {"no field to match", Filter(0, 1, 1, 1), Given},
	};
	EXPECT_EQ(Enumerate(), Given) << "no filter: every mode, repeats kept";
	// Takes a copy because Enumerate wants a pointer to a filter it may change, while the table is
	// const.
	for (Case Case : Cases)
		EXPECT_EQ(Enumerate(&Case.Filter), Case.Expected) << Case.Name;

	OverrideModes({});
	EXPECT_EQ(Enumerate(), Modes{}) << "a display without modes";
}

TEST_F(WindowsDirectDraw, ModesAreDescribedWithPitchAndPixelFormat)
{
	OverrideModes({{640, 480, 8}, {800, 600, 16}, {1024, 768, 32}});
	IDirectDraw2* Second = MakeSecond();
	Enumeration Into;
	ASSERT_EQ(Second->EnumDisplayModes(0, nullptr, &Into, &Collect), DD_OK);
	Second->Release();
	// Fatal, because the loop below indexes three entries.
	ASSERT_EQ(Into.Seen.size(), 3u);
	struct Expected
	{
		LONG Pitch;
		DWORD Flags, Red, Green, Blue;
	};
	// The pitch is the width times the bytes per pixel: 640 * 1, 800 * 2 = 1600 and 1024 * 4 =
	// 4096. Sixteen bits split into 5 red, 6 green and 5 blue; eight-bit pixels are palette
	// indexes, so their masks are zero.
	const Expected Formats[] = {
	        {640, DDPF_RGB | DDPF_PALETTEINDEXED8, 0, 0, 0},
	        {1600, DDPF_RGB, 0xF800, 0x07E0, 0x001F},
	        {4096, DDPF_RGB, 0xFF0000, 0xFF00, 0xFF},
	};
	for (size_t Index = 0; Index < 3; Index++)
	{
		const DDSURFACEDESC& Desc = Into.Seen[Index];
		EXPECT_EQ(Desc.dwSize, sizeof(DDSURFACEDESC)) << Index;
		// The refresh rate is flagged as present even though its value is 0.
		EXPECT_EQ(Desc.dwFlags, DWORD(DDSD_WIDTH | DDSD_HEIGHT | DDSD_PITCH | DDSD_PIXELFORMAT | DDSD_REFRESHRATE));
		EXPECT_EQ(Desc.lPitch, Formats[Index].Pitch) << Index;
		EXPECT_EQ(Desc.dwRefreshRate, 0u) << Index;
		EXPECT_EQ(Desc.ddpfPixelFormat.dwSize, sizeof(DDPIXELFORMAT)) << Index;
		EXPECT_EQ(Desc.ddpfPixelFormat.dwFlags, Formats[Index].Flags) << Index;
		EXPECT_EQ(Desc.ddpfPixelFormat.dwRBitMask, Formats[Index].Red) << Index;
		EXPECT_EQ(Desc.ddpfPixelFormat.dwGBitMask, Formats[Index].Green) << Index;
		EXPECT_EQ(Desc.ddpfPixelFormat.dwBBitMask, Formats[Index].Blue) << Index;
	}
}

TEST_F(WindowsDirectDraw, EnumerationStopsWhenTheCallbackCancelsAndRefusesBadArguments)
{
	OverrideModes({{640, 480, 8}, {640, 480, 16}, {640, 480, 32}});
	IDirectDraw2* Second = MakeSecond();
	Enumeration Into;
	// Two of three modes arrive, and the cancelled enumeration still returns DD_OK.
	Into.StopAfter = 2;
	EXPECT_EQ(Second->EnumDisplayModes(0, nullptr, &Into, &Collect), DD_OK);
	EXPECT_EQ(Into.Seen.size(), 2u);

	DDSURFACEDESC Short = Filter(DDSD_PIXELFORMAT, 0, 0, 8);
	// The filter is otherwise well formed, so the size alone causes the refusal.
	Short.dwSize = 100;
	// Emptied so that the check at the end shows that no refused call reached the callback.
	Into.Seen.clear();
	EXPECT_EQ(Second->EnumDisplayModes(1, nullptr, &Into, &Collect), DDERR_INVALIDPARAMS) << "flags";
	EXPECT_EQ(Second->EnumDisplayModes(0, &Short, &Into, &Collect), DDERR_INVALIDPARAMS) << "filter size";
	EXPECT_EQ(Second->EnumDisplayModes(0, nullptr, &Into, nullptr), DDERR_INVALIDPARAMS) << "callback";
	EXPECT_TRUE(Into.Seen.empty());
	Second->Release();
}

TEST_F(WindowsDirectDraw, TheKernelsFirstConnectedConnectorGivesTheModes)
{
	StandInOverrideConnectorFolder(PathOf("drm").c_str());
	EXPECT_EQ(Enumerate(), Modes{}) << "no connector folder";

	// A card entry with neither file, beside the connectors; it must be passed over.
	WriteConnector("card0", nullptr, nullptr);
	WriteConnector("card0-DP-1", "disconnected\n", "2560x1440\n");
	// The repeated 1920x1080 counts once, 720x480i is read as 720x480, and the trailing space
	// after 800x600 does no harm. A word, a zero side, a width of 70000 and a missing height are
	// dropped. Four sizes at three depths make the twelve modes expected.
	WriteConnector("card0-HDMI-A-1", "connected\n",
	        "1920x1080\n1280x720\n1920x1080\n720x480i\nsmall\n0x480\n640x0\n70000x480\n640x\n800x600 \n");
	// Also connected, but later, so its mode must stay out until the HDMI connector no longer
	// counts as connected.
	WriteConnector("card1-VGA-1", "connected\n", "1024x768\n");
	const Modes Expected = {{1920, 1080, 8}, {1920, 1080, 16}, {1920, 1080, 32}, {1280, 720, 8}, {1280, 720, 16},
	        {1280, 720, 32}, {720, 480, 8}, {720, 480, 16}, {720, 480, 32}, {800, 600, 8}, {800, 600, 16},
	        {800, 600, 32}};
	EXPECT_EQ(Enumerate(), Expected) << "repeats once, in the file's order, at three depths each";
	DDSURFACEDESC ThirtyTwo = Filter(DDSD_PIXELFORMAT, 0, 0, 32);
	EXPECT_EQ(Enumerate(&ThirtyTwo), (Modes{{1920, 1080, 32}, {1280, 720, 32}, {720, 480, 32}, {800, 600, 32}}));

	// A connected connector without modes ends the search; the VGA connector does not step in.
	std::filesystem::remove(PathOf("drm/card0-HDMI-A-1/modes"));
	EXPECT_EQ(Enumerate(), Modes{}) << "the first connected connector has no modes file";
	// Opening the stream replaces the old status, and the temporary closes at the end of the
	// statement, so the text is in the file before the next enumeration. A status of "unknown"
	// does not count as connected.
	std::ofstream(PathOf("drm/card0-HDMI-A-1/status")) << "unknown\n";
	EXPECT_EQ(Enumerate(), (Modes{{1024, 768, 8}, {1024, 768, 16}, {1024, 768, 32}}));
	std::ofstream(PathOf("drm/card1-VGA-1/status")) << "disconnected\n";
	EXPECT_EQ(Enumerate(), Modes{}) << "nothing connected";
}

TEST_F(WindowsDirectDraw, ArmedFaultsFailEachCallOnce)
{
	OverrideModes({{640, 480, 32}});
	int Stale = 0;
	IDirectDraw* First = (IDirectDraw*)&Stale;
	// The number is how many calls pass before the failing one; 0 fails the very next call. The
	// fault is then spent, so the same call succeeds without disarming anything.
	StandInArmFault(FAULT_DirectDrawCreate, 0);
	EXPECT_EQ(Create(nullptr, &First, nullptr), DDERR_GENERIC);
	EXPECT_EQ(First, nullptr);
	ASSERT_EQ(Create(nullptr, &First, nullptr), DD_OK);

	StandInArmFault(FAULT_DirectDrawQueryInterface, 0);
	IDirectDraw2* Second = (IDirectDraw2*)&Stale;
	EXPECT_EQ(First->QueryInterface(IID_IDirectDraw2, (void**)&Second), E_NOINTERFACE);
	EXPECT_EQ(Second, nullptr);
	ASSERT_EQ(First->QueryInterface(IID_IDirectDraw2, (void**)&Second), S_OK);

	StandInArmFault(FAULT_DirectDrawEnumDisplayModes, 0);
	Enumeration Into;
	EXPECT_EQ(Second->EnumDisplayModes(0, nullptr, &Into, &Collect), DDERR_GENERIC);
	// The armed failure comes before any mode is reported.
	EXPECT_TRUE(Into.Seen.empty());
	EXPECT_EQ(Second->EnumDisplayModes(0, nullptr, &Into, &Collect), DD_OK);
	EXPECT_EQ(Into.Seen.size(), 1u);
	Second->Release();
	First->Release();
}

TEST_F(WindowsDirectDraw, TheRecordNotesCallsAndReleases)
{
	OverrideModes({{640, 480, 32}});
	// Loading the library in SetUp and setting the modes come before this, so neither appears in
	// the expected text.
	StandInStartRecord();
	IDirectDraw* First = nullptr;
	Create(nullptr, &First, nullptr);
	IDirectDraw2* Second = nullptr;
	First->QueryInterface(IID_IDirectDraw2, (void**)&Second);
	Enumeration Into;
	Second->EnumDisplayModes(0, nullptr, &Into, &Collect);
	Second->Release();
	First->Release();
	// A query is noted with the interface asked for and a release with the count it leaves. Both
	// releases show 0 because each interface has its own count.
	EXPECT_STREQ(StandInRecordedCalls(), "DirectDrawCreate\n"
	                                     "IDirectDraw::QueryInterface IDirectDraw2\n"
	                                     "IDirectDraw2::EnumDisplayModes\n"
	                                     "IDirectDraw2::Release 0\n"
	                                     "IDirectDraw::Release 0\n");
}
