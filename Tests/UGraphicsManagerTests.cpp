// The graphics-manager natives seen from script: the resolution list appended to, screenshots
// of a viewport's frame, textures scaled in every mode, flipped, saved as JPEG with and without
// a quality and loaded from image files, and None for every texture and level.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "Engine.h"
#include "ImageHelpers.h"
#include "ScratchFolder.h"
#include "ScriptBuilder.h"
#include "ScriptNatives.h"
#include "StandInFaults.h"
#include "TestTextures.h"
#include "TextureConversions.h"
#include "UGraphicsManager.h"

namespace
{
UFunction* Native(const TCHAR* Name)
{
	return FindOrDeclareNative(UGraphicsManager::StaticClass(), Name);
}

// The script struct that mirrors FResolution.
UStruct* ResolutionStruct()
{
	// Built on the first call and kept in the static, so later calls share one struct object.
	static UStruct* Struct = []
	{
		UStruct* Made = ConstructObject<UStruct>(UStruct::StaticClass(), GSys);
		// Size and offsets are taken from the C++ struct, so that the script's array elements and
		// those the native writes have the same layout. A field added to FResolution changes the
		// size here, but script sees it only once it has a property too.
		Made->PropertiesSize = sizeof(FResolution);
		Made->AddProperty(TEXT("Width"), CPT_Int, offsetof(FResolution, Width));
		Made->AddProperty(TEXT("Height"), CPT_Int, offsetof(FResolution, Height));
		return Made;
	}();
	return Struct;
}

INT CountTextures()
{
	// Tests compare this count before and after a call to see that it made one texture, or that a
	// refused call left none behind. Slots of the object table can be null, hence the check, and
	// objects of a class derived from UTexture are not counted.
	INT Count = 0;
	for (UObject* Object : UObject::GObjObjects)
		Count += Object && Object->GetClass() == UTexture::StaticClass();
	return Count;
}

// A native with a bool result called with Args; Prepare sets the locals before the run.
UBOOL RunNative(ScriptBuilder& Script, const TCHAR* Name, std::initializer_list<ScriptCode> Args,
        const std::function<void(ScriptRun&)>& Prepare = {}, const std::function<void(ScriptRun&)>& Inspect = {})
{
	// The result gets a local of its own in the caller's script. Callers add their other locals to
	// the same builder first, because Args already refers to them.
	UProperty* Result = Script.Local(TEXT("Result"), CPT_Bool);
	Script.Let(Script.Var(Result), Script.Call(Native(Name), Args));
	// The class's default object is the target, so no manager has to be made.
	ScriptRun Run(UGraphicsManager::StaticClass()->GetDefaultObject(), Script.Finish());
	// An empty std::function tests false, and calling it would throw. Prepare has to run here,
	// since the locals exist once Run does and the script reads them in Execute.
	if (Prepare)
		Prepare(Run);
	Run.Execute();
	// The locals go with Run at the return, so whatever a caller wants from them must be copied
	// out now.
	if (Inspect)
		Inspect(Run);
	return Run.Get<UBOOL>(Result);
}

// The result and the variable are kept apart because a call that fails must return false and also
// leave the variable holding what it held.
struct TextureOutcome
{
	UBOOL bDone;
	UTexture* Texture; // the script variable after the call
};

// The state of a texture that a refused call must leave as it was.
struct TextureState
{
	BYTE Format;
	INT USize, VSize;
	std::vector<BYTE> Data;
	bool operator==(const TextureState& Other) const
	{
		return Format == Other.Format && USize == Other.USize && VSize == Other.VSize && Data == Other.Data;
	}
};

TextureState StateOf(UTexture* Texture)
{
	// The pixels of the first mip are copied, so a later change to the texture doesn't change the
	// saved state with it.
	const TArray<BYTE>& Data = Texture->Mips(0).DataArray;
	return {Texture->Format, Texture->USize, Texture->VSize, std::vector<BYTE>(Data.begin(), Data.end())};
}

std::vector<char> FileBytes(const std::string& Path)
{
	// A file that can't be opened gives an empty vector, and two of those are equal. Tests
	// therefore assert that the files were written before they compare them.
	std::ifstream In(Path, std::ios::binary);
	return std::vector<char>(std::istreambuf_iterator<char>(In), {});
}

// Rows From to From + Count - 1 of a picture Width wide painted Colour.
void PaintRows(TestPicture& Picture, int From, int Count, uint32_t Colour)
{
	// Pixels lie row by row from the top. In a picture 4 wide, From 1 and Count 2 fill pixels 4 to
	// 11.
	std::fill_n(Picture.Pixels.begin() + size_t(From) * Picture.Width, size_t(Count) * Picture.Width, Colour);
}

const uint32_t Opaque = 0xFF3366CC; // a picture's colour, as a 32-bit RGB bitmap keeps it
const uint32_t Bars = 0xFF00C000;   // the background of the bars
} // namespace

class GraphicsManagerTest : public ScratchFolderTest
{
protected:
	void SetUp() override
	{
		// The base class's part comes first here and last in TearDown, so its folder is there for
		// as long as the fixture is in use.
		ScratchFolderTest::SetUp();
		StandInClearFaults();
	}
	void TearDown() override
	{
		// gtest runs this even when an ASSERT has left the test early, so an armed fault doesn't
		// reach the next test.
		StandInClearFaults();
		ScratchFolderTest::TearDown();
	}

	UBOOL Scale(UTexture* Texture, INT NewWidth, INT NewHeight, INT ScaleMode, INT BackgroundColor)
	{
		ScriptBuilder Script(UGraphicsManager::StaticClass());
		return RunNative(Script, TEXT("ScaleTexture"),
		        {Script.Object(Texture), Script.Int(NewWidth), Script.Int(NewHeight), Script.Int(ScaleMode),
		                Script.Int(BackgroundColor)});
	}

	UBOOL Flip(UTexture* Texture)
	{
		ScriptBuilder Script(UGraphicsManager::StaticClass());
		return RunNative(Script, TEXT("FlipTexture"), {Script.Object(Texture)});
	}

	// Quality below 0 leaves it out.
	UBOOL Save(const std::string& Path, UTexture* Texture, INT Quality = -1)
	{
		ScriptBuilder Script(UGraphicsManager::StaticClass());
		const FString WidePath = appFromUtf8(Path.c_str());
		// WidePath is a named local because *WidePath points into it. Omitted leaves the argument
		// out altogether, so the native's own default applies and not a value chosen here.
		return RunNative(Script, TEXT("SaveTexture"),
		        {Script.Str(*WidePath), Script.Object(Texture), Quality < 0 ? Script.Omitted() : Script.Int(Quality)});
	}

	// LoadTexture or TakeScreenShot with the script's Texture variable holding Before; the
	// texture made is destroyed with the test.
	TextureOutcome MakeTexture(
	        const TCHAR* Name, const std::function<ScriptCode(ScriptBuilder&)>& First, UObject* Outer, UTexture* Before)
	{
		ScriptBuilder Script(UGraphicsManager::StaticClass());
		UProperty* Texture = Script.Local(TEXT("Texture"), CPT_Object);
		TextureOutcome Out = {0, nullptr};
		// First makes its argument with this same builder, which is why callers pass a function
		// and not a finished piece of script. The variable is set to Before ahead of the call and
		// read back while the run still exists.
		Out.bDone = RunNative(
		        Script, Name, {First(Script), Script.Var(Texture), Script.Object(Outer)},
		        [&](ScriptRun& Run) { Run.Get<UObject*>(Texture) = Before; },
		        [&](ScriptRun& Run) { Out.Texture = (UTexture*)Run.Get<UObject*>(Texture); });
		// Only a texture that the call put there is handed over. A refused call leaves Before,
		// which belongs to whoever made it and must not be destroyed twice.
		if (Out.Texture != Before)
			Objects.Keep(Out.Texture);
		return Out;
	}

	TextureOutcome Load(const std::string& Path, UObject* Outer = nullptr, UTexture* Before = nullptr)
	{
		const FString WidePath = appFromUtf8(Path.c_str());
		return MakeTexture(
		        TEXT("LoadTexture"), [&](ScriptBuilder& Script) { return Script.Str(*WidePath); }, Outer, Before);
	}

	TextureOutcome ScreenShot(ULevel* Level, UObject* Outer = nullptr, UTexture* Before = nullptr)
	{
		return MakeTexture(
		        TEXT("TakeScreenShot"), [&](ScriptBuilder& Script) { return Script.Object(Level); }, Outer, Before);
	}

	// GetResolutionList(List, ColorBits) on a list that holds Before.
	UBOOL ListResolutions(INT ColorBits, std::vector<std::pair<INT, INT>>& List)
	{
		ScriptBuilder Script(UGraphicsManager::StaticClass());
		UProperty* Resolutions = Script.LocalStructArray(TEXT("List"), ResolutionStruct());
		return RunNative(
		        Script, TEXT("GetResolutionList"), {Script.Var(Resolutions), Script.Int(ColorBits)},
		        [&](ScriptRun& Run)
		        {
			        // List works both ways: its entries fill the script's array before the call,
			        // and afterwards it is cleared and takes the whole array back, on failure as
			        // well.
			        for (const auto& Entry : List)
			        {
				        FResolution Resolution;
				        Resolution.Width = Entry.first;
				        Resolution.Height = Entry.second;
				        Run.Get<TArray<FResolution>>(Resolutions).AddItem(Resolution);
			        }
		        },
		        [&](ScriptRun& Run)
		        {
			        List.clear();
			        for (const FResolution& Resolution : Run.Get<TArray<FResolution>>(Resolutions))
				        List.push_back({Resolution.Width, Resolution.Height});
		        });
	}

	// A level whose engine has a client with one viewport of Width x Height and a render
	// device; each part can be left out.
	ULevel* MakeLevel(INT Width, INT Height, bool bClient = true, bool bViewport = true, bool bRenderDevice = true)
	{
		UGameEngine* Engine = Objects.Make<UGameEngine>();
		if (bClient)
			Engine->Client = Objects.Make<UClient>();
		// A viewport hangs on the client, so without a client none is made, whatever bViewport
		// says. Viewport then keeps its earlier value.
		if (bClient && bViewport)
		{
			Viewport = Objects.Make<UViewport>();
			Viewport->SetSize(Width, Height);
			Engine->Client->Viewports.AddItem(Viewport);
		}
		if (bRenderDevice)
			Engine->GRenDev = Objects.Make<URenderDevice>();
		ULevel* Level = Objects.Make<ULevel>();
		// This is the chain a screenshot follows: from the level to its engine, from there to the
		// client's viewport and to the render device. Each flag above breaks it at one link.
		Level->Engine = Engine;
		return Level;
	}

	TestObjects Objects;
	UViewport* Viewport = nullptr; // the last one MakeLevel made
};

TEST_F(GraphicsManagerTest, ResolutionListIsAppendedToAndKeptOnFailure)
{
	// The modes are out of order, and one is there twice. The expected list is sorted by width and
	// keeps both copies. 320 x 200 is left out but 1024 x 384 is not, so a height below 480 does
	// not by itself rule a mode out.
	const std::vector<StandInDisplayMode> Given = {
	        {800, 600, 32}, {640, 480, 32}, {320, 200, 32}, {640, 480, 32}, {1024, 384, 32}, {1280, 1024, 16}};
	StandInOverrideDisplayModes(Given.data(), UINT(Given.size()));
	typedef std::vector<std::pair<INT, INT>> List;
	const List Before = {{1, 2}, {3, 4}};
	struct Case
	{
		const char* Name;
		INT ColorBits;
		EStandInFault Fault;
		UBOOL bListed;
		List Appended;
	};
	// The result says whether the modes could be enumerated, not whether one matched: 24 bits adds
	// nothing and still succeeds.
	const Case Cases[] = {
	        {"32 bits", 32, FAULT_Count, 1, {{640, 480}, {640, 480}, {800, 600}, {1024, 384}}},
	        {"16 bits", 16, FAULT_Count, 1, {{1280, 1024}}},
	        {"a depth no mode has", 24, FAULT_Count, 1, {}},
	        {"DirectDraw failing", 32, FAULT_DirectDrawEnumDisplayModes, 0, {}},
	};
	for (const Case& Case : Cases)
	{
		// The cases with FAULT_Count expect the call to work. The one that fails is last in the
		// table, and TearDown clears its fault.
		StandInArmFault(Case.Fault, 0);
		// A fresh copy for each case, because ListResolutions overwrites the list it is given.
		List Resolutions = Before;
		EXPECT_EQ(ListResolutions(Case.ColorBits, Resolutions), Case.bListed) << Case.Name;
		List Expected = Before;
		Expected.insert(Expected.end(), Case.Appended.begin(), Case.Appended.end());
		EXPECT_EQ(Resolutions, Expected) << Case.Name;
	}
}

TEST_F(GraphicsManagerTest, ScreenShotHoldsTheViewportsFrame)
{
	ULevel* Level = MakeLevel(3, 2);
	const TestPicture Gradient = MakeGradient(3, 2);
	TArray<FColor>& Frame = Viewport->GetFrame();
	// An ASSERT, as the loop below writes six pixels by index.
	ASSERT_EQ(Frame.Num(), 6);
	for (INT Index = 0; Index < 6; Index++)
	{
		const uint32_t Pixel = Gradient.Pixels[size_t(Index)];
		// A picture's pixel has alpha in its top byte, then red, green and blue: 0xFF3366CC is
		// passed as 0x33, 0x66, 0xCC and 0xFF.
		Frame(Index) = FColor(BYTE(Pixel >> 16), BYTE(Pixel >> 8), BYTE(Pixel), BYTE(Pixel >> 24));
	}
	UPackage* Package = UObject::CreatePackage(nullptr, TEXT("GraphicsManagerTestPackage"));
	for (UObject* Outer : {(UObject*)nullptr, (UObject*)Package})
	{
		// Counted anew in each round, since the texture of the first round lives until the test
		// ends.
		const INT Textures = CountTextures();
		const TextureOutcome Out = ScreenShot(Level, Outer);
		ASSERT_TRUE(Out.bDone);
		ASSERT_NE(Out.Texture, nullptr);
		EXPECT_EQ(CountTextures(), Textures + 1);
		// Without an outer the texture goes into the transient package.
		EXPECT_EQ(Out.Texture->GetOuter(), Outer ? Outer : (UObject*)UObject::GetTransientPackage());
		EXPECT_EQ(Out.Texture->GetFlags(), 0x84004u);
		EXPECT_EQ(Out.Texture->Format, TEXF_RGBA8);
		EXPECT_EQ(PictureOfTexture(Out.Texture).Width, 3);
		EXPECT_EQ(PictureOfTexture(Out.Texture).Height, 2);
		EXPECT_EQ(PictureOfTexture(Out.Texture).Pixels, Gradient.Pixels) << "top row first, channels as they are";
	}
}

TEST_F(GraphicsManagerTest, ScreenShotNeedsAViewportWithPixelsAndARenderDevice)
{
	// Stands in the script's variable before each call, so that a refusal which cleared the
	// variable would be noticed.
	UTexture* Before = Objects.MakeRgbaTexture(MakeSolid(1, 1, Opaque));
	struct Case
	{
		const char* Name;
		ULevel* Level;
	};
	ULevel* NoEngine = Objects.Make<ULevel>();
	// Each case lacks one thing the screenshot needs. The last has every object, but its frame is
	// 0 x 4 and so holds no pixels.
	const Case Cases[] = {
	        {"no level", nullptr},
	        {"a level without an engine", NoEngine},
	        {"an engine without a client", MakeLevel(4, 4, false)},
	        {"a client without viewports", MakeLevel(4, 4, true, false)},
	        {"an engine without a render device", MakeLevel(4, 4, true, true, false)},
	        {"a viewport without pixels", MakeLevel(0, 4)},
	};
	for (const Case& Case : Cases)
	{
		const INT Textures = CountTextures();
		const TextureOutcome Out = ScreenShot(Case.Level, nullptr, Before);
		EXPECT_FALSE(Out.bDone) << Case.Name;
		EXPECT_EQ(Out.Texture, Before) << Case.Name;
		EXPECT_EQ(CountTextures(), Textures) << Case.Name;
	}
}

TEST_F(GraphicsManagerTest, ScaleModesPlaceThePictureAndFillTheBars)
{
	struct Case
	{
		const char* Name;
		INT ScaleMode;
		int PictureFrom, PictureRows; // of the 4 x 4 result
	};
	// The picture is 4 x 2 and the target 4 x 4, so keeping the ratio leaves the picture at 4 x 2
	// with two rows to fill. Mode 1 puts it at row 0, with both bars below. Mode 2 starts it at (4
	// - 2) / 2 = 1, with a bar in row 0 and one in row 3. Stretching covers all four rows.
	const Case Cases[] = {
	        {"1 keeps the ratio at the top", 1, 0, 2},
	        {"2 keeps the ratio, centred", 2, 1, 2},
	        {"0 stretches", 0, 0, 4},
	        {"5 stretches", 5, 0, 4},
	        {"-1 stretches", -1, 0, 4},
	        {"3 stretches too: only 1 and 2 keep the ratio", 3, 0, 4},
	};
	for (const Case& Case : Cases)
	{
		// Scaling changes the texture itself, so each case needs a new one.
		UTexture* Texture = Objects.MakeRgbaTexture(MakeSolid(4, 2, Opaque));
		// Bars is above the largest INT. The cast keeps its bits, and script passes the colour as
		// a negative number.
		ASSERT_TRUE(Scale(Texture, 4, 4, Case.ScaleMode, INT(Bars))) << Case.Name;
		// Starts as all background, and the picture's rows are painted over it. For the stretching
		// modes nothing of the background remains.
		TestPicture Expected = MakeSolid(4, 4, Bars);
		PaintRows(Expected, Case.PictureFrom, Case.PictureRows, Opaque);
		EXPECT_EQ(Texture->Format, TEXF_RGBA8) << Case.Name;
		EXPECT_EQ(PictureOfTexture(Texture).Width, 4) << Case.Name;
		EXPECT_EQ(PictureOfTexture(Texture).Height, 4) << Case.Name;
		EXPECT_EQ(PictureOfTexture(Texture).Pixels, Expected.Pixels) << Case.Name;
	}
}

TEST_F(GraphicsManagerTest, ScalingRefusesSizesAndTexturesItCannotUse)
{
	UPalette* Palette = Objects.MakePalette(256, &PaletteColour);
	struct Case
	{
		const char* Name;
		INT NewWidth, NewHeight;
		BYTE Format;
	};
	// Palette textures are among the refused ones because a successful scale turns them into
	// RGBA8: their format shows whether the conversion was written back before the size was
	// refused. 100000 x 100000 is 10 000 000 000 pixels, more than 32 bits can count.
	const Case Cases[] = {
	        {"new height 0", 4, 0, TEXF_P8},
	        {"new width 0", 0, 4, TEXF_RGBA8},
	        {"a negative width", -4, 4, TEXF_RGBA8},
	        {"a negative height", 4, -4, TEXF_P8},
	        {"a side past a holder's", 100000, 100000, TEXF_RGBA8},
	        {"a format of neither kind", 4, 4, 3},
	};
	for (const Case& Case : Cases)
	{
		UTexture* Texture = Case.Format == TEXF_P8 ? Objects.MakePaletteTexture(2, 2, {1, 2, 3, 4}, Palette)
		                                           : Objects.MakeRgbaTexture(MakeGradient(2, 2));
		// Relabels the RGBA8 texture for the case with format 3; for the others it sets what is
		// already there. It must come before StateOf, or the change would be taken for one made by
		// the call.
		Texture->Format = Case.Format;
		const TextureState Before = StateOf(Texture);
		EXPECT_FALSE(Scale(Texture, Case.NewWidth, Case.NewHeight, 2, INT(Bars))) << Case.Name;
		EXPECT_TRUE(StateOf(Texture) == Before) << Case.Name << ": size, format and pixels kept";
	}
	EXPECT_FALSE(Scale(nullptr, 4, 4, 0, 0));
}

TEST_F(GraphicsManagerTest, AP8TextureScaledToItsOwnSizeShowsTheSamePicture)
{
	// Green is the index itself, so the twelve indices have twelve colours even where Index * 3
	// wraps in its byte, as 90 * 3 = 270 does to 14.
	UPalette* Palette = Objects.MakePalette(256, [](INT Index) { return FColor(BYTE(Index * 3), BYTE(Index), 9); });
	const std::vector<BYTE> Indices = {0, 10, 20, 30, 40, 50, 60, 70, 80, 90, 100, 110};
	UTexture* Texture = Objects.MakePaletteTexture(4, 3, Indices, Palette);
	// The size stays the same, so each pixel can be checked exactly against its palette entry. The
	// format still changes: scaling is not skipped when there is nothing to resize.
	ASSERT_TRUE(Scale(Texture, 4, 3, 0, 0));
	EXPECT_EQ(Texture->Format, TEXF_RGBA8);
	std::vector<uint32_t> Expected;
	for (BYTE Index : Indices)
		Expected.push_back(DWORD(Palette->Colors(Index)));
	EXPECT_EQ(PictureOfTexture(Texture).Pixels, Expected);
}

TEST_F(GraphicsManagerTest, FlippingTwiceGivesTheRowsBackAsRgba8)
{
	const std::vector<BYTE> Indices = {1, 2, 3, 4, 5, 6};
	UTexture* Texture = Objects.MakePaletteTexture(2, 3, Indices, Objects.MakePalette(256, &PaletteColour));
	// Expected pixels come from the function that filled the palette, so the index numbers can be
	// used to name the rows.
	auto Row = [](BYTE First, BYTE Second)
	{
		return std::vector<uint32_t>{DWORD(PaletteColour(First)), DWORD(PaletteColour(Second))};
	};
	auto Rows = [](std::initializer_list<std::vector<uint32_t>> List)
	{
		std::vector<uint32_t> All;
		for (const std::vector<uint32_t>& Each : List)
			All.insert(All.end(), Each.begin(), Each.end());
		return All;
	};
	// The first flip starts from palette indices and the second from the RGBA8 pixels the first
	// one left, so both kinds of source are covered. With three rows the middle one must stay in
	// place.
	ASSERT_TRUE(Flip(Texture));
	EXPECT_EQ(Texture->Format, TEXF_RGBA8);
	EXPECT_EQ(PictureOfTexture(Texture).Pixels, Rows({Row(5, 6), Row(3, 4), Row(1, 2)})) << "top becomes bottom";
	ASSERT_TRUE(Flip(Texture));
	EXPECT_EQ(PictureOfTexture(Texture).Pixels, Rows({Row(1, 2), Row(3, 4), Row(5, 6)}));

	UTexture* Other = Objects.MakeRgbaTexture(MakeGradient(2, 2));
	Other->Format = 4;
	const TextureState Before = StateOf(Other);
	EXPECT_FALSE(Flip(Other));
	EXPECT_TRUE(StateOf(Other) == Before);
	EXPECT_FALSE(Flip(nullptr));
}

TEST_F(GraphicsManagerTest, SavingWritesAJpegAtTheQualityGiven)
{
	const TestPicture Gradient = MakeGradient(16, 8);
	UTexture* Texture = Objects.MakeRgbaTexture(Gradient);
	BitmapHolder Holder;
	// The files to compare with are made by calling the conversion and the JPEG writer directly,
	// with no script in between. The native must then produce the same bytes.
	ASSERT_EQ(TextureToBitmap(Holder, Texture, false), Gdiplus::Ok);
	for (INT Quality : {50, 100})
		ASSERT_EQ(SaveBitmapJpeg(WidePathOf("direct" + std::to_string(Quality) + ".jpg").c_str(), Holder,
		                  JpegImageFormat, Quality),
		        Gdiplus::Ok);
	ASSERT_TRUE(Save(PathOf("default.jpg"), Texture));
	ASSERT_TRUE(Save(PathOf("fifty.jpg"), Texture, 50));
	EXPECT_EQ(FileBytes(PathOf("default.jpg")), FileBytes(PathOf("direct100.jpg"))) << "100 when left out";
	EXPECT_EQ(FileBytes(PathOf("fifty.jpg")), FileBytes(PathOf("direct50.jpg")));
	// Guards the two checks above: if this picture came out the same at 50 and 100, they could not
	// tell which quality was used.
	EXPECT_NE(FileBytes(PathOf("fifty.jpg")), FileBytes(PathOf("default.jpg")));
}

TEST_F(GraphicsManagerTest, SavesThatCannotBeMadeWriteNothing)
{
	UTexture* Texture = Objects.MakeRgbaTexture(MakeGradient(4, 4));
	UTexture* Other = Objects.MakeRgbaTexture(MakeGradient(4, 4));
	Other->Format = 2;
	struct Case
	{
		const char* Name;
		UTexture* Saved;
		INT Quality;
		std::string Path;
	};
	// GDI+ takes JPEG qualities from 0 to 100, so 101 makes the save fail instead of being treated
	// as 100. The first three cases share a path, so a file left by one would also fail those
	// after it.
	const Case Cases[] = {
	        {"no texture", nullptr, -1, PathOf("out.jpg")},
	        {"a format of neither kind", Other, -1, PathOf("out.jpg")},
	        {"quality 101 reaches the encoder unclamped", Texture, 101, PathOf("out.jpg")},
	        {"a missing folder", Texture, 90, PathOf("missing/out.jpg")},
	};
	for (const Case& Case : Cases)
	{
		EXPECT_FALSE(Save(Case.Path, Case.Saved, Case.Quality)) << Case.Name;
		EXPECT_FALSE(std::filesystem::exists(Case.Path)) << Case.Name;
	}
}

TEST_F(GraphicsManagerTest, LoadingMakesAnRgba8TextureOfTheImage)
{
	const TestPicture Gradient = MakeGradient(5, 3);
	ASSERT_TRUE(WritePngFile(PathOf("picture.png"), Gradient, true));
	UPackage* Package = UObject::CreatePackage(nullptr, TEXT("GraphicsManagerTestPackage"));
	for (UObject* Outer : {(UObject*)nullptr, (UObject*)Package})
	{
		const TextureOutcome Out = Load(PathOf("picture.png"), Outer);
		ASSERT_TRUE(Out.bDone);
		ASSERT_NE(Out.Texture, nullptr);
		EXPECT_EQ(Out.Texture->GetOuter(), Outer ? Outer : (UObject*)UObject::GetTransientPackage());
		EXPECT_EQ(Out.Texture->GetFlags(), 0x84004u);
		EXPECT_EQ(Out.Texture->Format, TEXF_RGBA8);
		// Neither side is a power of two, and the size reported must still be the image's own.
		EXPECT_EQ(Out.Texture->MaterialUSize(), 5);
		EXPECT_EQ(Out.Texture->MaterialVSize(), 3);
		// PNG loses nothing, so the pixels can be compared exactly, which a JPEG would not allow.
		EXPECT_EQ(PictureOfTexture(Out.Texture).Pixels, Gradient.Pixels);
	}
}

TEST_F(GraphicsManagerTest, LoadingWhatIsNoImageMakesNoTexture)
{
	// The unnamed stream is destroyed at the end of this statement, so the text is written and the
	// file closed before anything tries to load it.
	std::ofstream(PathOf("notes.txt")) << "a picture of words";
	UTexture* Before = Objects.MakeRgbaTexture(MakeSolid(1, 1, Opaque));
	// Three ways to fail: a path with no file, a file that is no image, and a folder, which exists
	// but can't be read as a file.
	for (const std::string& Path : {PathOf("missing.png"), PathOf("notes.txt"), Folder})
	{
		const INT Textures = CountTextures();
		const TextureOutcome Out = Load(Path, nullptr, Before);
		EXPECT_FALSE(Out.bDone) << Path;
		EXPECT_EQ(Out.Texture, Before) << Path << ": the variable keeps what it held";
		EXPECT_EQ(CountTextures(), Textures) << Path;
	}
}
