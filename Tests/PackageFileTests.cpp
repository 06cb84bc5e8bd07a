// What the module relies on from the engine's package files: SavePackage writes the
// objects a base reaches with every kind of property value and every reference, and
// nothing else, replacing an old file only once the new one is whole; LoadPackage
// gives them back, refuses damaged and foreign files before it makes anything, and
// ties each loaded object to its file until ResetLoaders unties it.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "Core.h"
#include "FreshProcess.h"
#include "LogCapture.h"
#include "ScratchFolder.h"

// A structure with a string, for structure values and arrays of them.
struct FTestPoint
{
	INT X;
	FStringNoInit Label;
};

// An object with a property of every kind the engine saves.
class UPackageTestObject : public UObject
{
	// The class is found again by name when a file loads: the hand-made file spells it
	// PackageTestObject, without the leading U, inside the package HalvrinTests.
	DECLARE_CLASS(UPackageTestObject, UObject)

public:
	// The body stays empty because the starting values come from StaticConstructor; an assignment
	// here would overwrite them on each construction.
	UPackageTestObject() {}
	// Declares the properties and sets the defaults every object starts from.
	void StaticConstructor();

	BYTE Small;
	INT Count;   // 5 by default
	// Two bool properties share this one DWORD through the masks 1 and 2, so a value of 2 means
	// bSecond is set and bFirst is clear.
	DWORD Bits;  // bFirst is bit 0, bSecond bit 1
	FLOAT Ratio; // 0.5 by default
	FName Tag;
	FStringNoInit Text; // "Unchanged" by default
	UObject* Other;
	UObject* Pair[2];
	TArrayNoInit<INT> Numbers;
	TArrayNoInit<FString> Words;
	TArrayNoInit<UObject*> Links;
	FTestPoint Point;
	TArrayNoInit<FTestPoint> Points;
	TArrayNoInit<TArray<INT>> Rows;
};

// The package name given here and the class name are both spelled out in HandMadeFile's name
// table, and the failed import test expects the class name in a log line. Renaming either means
// changing those too.
IMPLEMENT_CLASS(UPackageTestObject, 0, "HalvrinTests")

void UPackageTestObject::StaticConstructor()
{
	// For an object of a derived class this returns at once; going on would add the same
	// properties to this class a second time.
	if (GetClass() != StaticClass())
		return;
	UClass* Class = StaticClass();
	// The structure's own properties take offsets within FTestPoint, not within the object. Point
	// and Points both refer to this one description.
	UStruct* PointStruct = new (Class, FName(TEXT("TestPoint"), FNAME_Add)) UStruct(nullptr, sizeof(FTestPoint));
	PointStruct->AddProperty(TEXT("X"), CPT_Int, offsetof(FTestPoint, X));
	PointStruct->AddProperty(TEXT("Label"), CPT_String, offsetof(FTestPoint, Label));
	Class->AddProperty(TEXT("Small"), CPT_Byte, offsetof(UPackageTestObject, Small));
	Class->AddProperty(TEXT("Count"), CPT_Int, offsetof(UPackageTestObject, Count));
	// Both bools give the offset of Bits and differ in their mask alone.
	Class->AddBoolProperty(TEXT("bFirst"), offsetof(UPackageTestObject, Bits), 1);
	Class->AddBoolProperty(TEXT("bSecond"), offsetof(UPackageTestObject, Bits), 2);
	Class->AddProperty(TEXT("Ratio"), CPT_Float, offsetof(UPackageTestObject, Ratio));
	Class->AddProperty(TEXT("Tag"), CPT_Name, offsetof(UPackageTestObject, Tag));
	Class->AddProperty(TEXT("Text"), CPT_String, offsetof(UPackageTestObject, Text));
	Class->AddProperty(TEXT("Other"), CPT_Object, offsetof(UPackageTestObject, Other));
	// The last argument is the number of elements: Pair is one property with elements 0 and 1,
	// unlike the arrays below, whose length can change.
	Class->AddProperty(TEXT("Pair"), CPT_Object, offsetof(UPackageTestObject, Pair), 2);
	// The inner property describes one element, so its offset is 0, counted from the start of that
	// element and not from the object.
	Class->AddArrayProperty(TEXT("Numbers"), offsetof(UPackageTestObject, Numbers),
	        new UProperty(FName(TEXT("Number"), FNAME_Add), CPT_Int, 0));
	Class->AddArrayProperty(TEXT("Words"), offsetof(UPackageTestObject, Words),
	        new UProperty(FName(TEXT("Word"), FNAME_Add), CPT_String, 0));
	Class->AddArrayProperty(TEXT("Links"), offsetof(UPackageTestObject, Links),
	        new UProperty(FName(TEXT("Link"), FNAME_Add), CPT_Object, 0));
	Class->AddStructProperty(TEXT("Point"), offsetof(UPackageTestObject, Point), PointStruct);
	// The constructor takes no structure, so Struct and ElementSize are filled in by hand. The
	// size must be that of a whole FTestPoint, since the elements lie one after another in the
	// array.
	UProperty* PointElement = new UProperty(FName(TEXT("Point"), FNAME_Add), CPT_Struct, 0);
	PointElement->Struct = PointStruct;
	PointElement->ElementSize = sizeof(FTestPoint);
	Class->AddArrayProperty(TEXT("Points"), offsetof(UPackageTestObject, Points), PointElement);
	// An array of arrays needs two levels: Row describes one element of Rows and is itself an
	// array, and its Inner, Cell, describes the INTs in that row.
	UProperty* Row = new UProperty(FName(TEXT("Row"), FNAME_Add), CPT_Array, 0);
	Row->Inner = new UProperty(FName(TEXT("Cell"), FNAME_Add), CPT_Int, 0);
	Class->AddArrayProperty(TEXT("Rows"), offsetof(UPackageTestObject, Rows), Row);
	// These assignments go to the object this runs on and become the values that new objects start
	// with. The tests rely on them: a property the file leaves out must come back as 5, 0.5 or
	// "Unchanged".
	Count = 5;
	Ratio = 0.5f;
	Text = TEXT("Unchanged");
}

namespace
{
// The lines an error device receives.
class LineCollector : public FOutputDevice
{
public:
	// The event is ignored, so a test that counts Lines counts messages of every kind. The text is
	// copied into a string and outlives the call.
	void Serialize(const TCHAR* Text, EName Event) override { Lines.push_back(Text); }
	std::vector<std::u16string> Lines;
};

UPackageTestObject* NewObject(UObject* Outer, const TCHAR* Name)
{
	return ConstructObject<UPackageTestObject>(UPackageTestObject::StaticClass(), Outer, FName(Name, FNAME_Add));
}

UPackageTestObject* FindObject(UObject* Outer, const TCHAR* Name)
{
	// The cast does no check; the class passed to the search is what makes it valid. A null result
	// stays null, which the tests use to show that an object is absent.
	return (UPackageTestObject*)UObject::StaticFindObject(UPackageTestObject::StaticClass(), Outer, Name);
}

UPackage* FindPackage(const TCHAR* Name)
{
	// A null outer looks for a package that is not inside another one. Tests use this to show that
	// a refused load left no package behind.
	return (UPackage*)UObject::StaticFindObject(UPackage::StaticClass(), nullptr, Name);
}

// The names of the objects inside Package, sorted.
std::vector<std::u16string> NamesIn(UPackage* Package)
{
	// Objects at any depth count: with First in the package and Inner in First, both names are
	// listed, but not the package's own. The table can hold empty slots, hence the null check, and
	// sorting makes the result independent of the order in the table.
	std::vector<std::u16string> Names;
	for (UObject* Object : UObject::GObjObjects)
		if (Object && IsObjectIn(Object, Package))
			Names.push_back(Object->GetName());
	std::sort(Names.begin(), Names.end());
	return Names;
}

std::u16string TextOf(const FString& Text)
{
	return *Text;
}

std::vector<INT> IntsOf(const TArray<INT>& Array)
{
	// A copy into a standard vector lets one comparison cover both the length and each element.
	return std::vector<INT>(Array.begin(), Array.end());
}

std::vector<BYTE> ReadBytes(const std::string& Path)
{
	// Binary mode keeps the bytes as they are. A file that can't be opened gives an empty vector,
	// which then fails the comparison in the test.
	std::ifstream File(Path, std::ios::binary);
	return std::vector<BYTE>(std::istreambuf_iterator<char>(File), std::istreambuf_iterator<char>());
}

void WriteBytes(const std::string& Path, const std::vector<BYTE>& Bytes)
{
	// The stream is a temporary, so it is flushed and closed by the end of this statement and the
	// file is complete before a test loads it. An existing file is cut to nothing first.
	std::ofstream(Path, std::ios::binary).write((const char*)Bytes.data(), std::streamsize(Bytes.size()));
}

std::vector<std::string> FilesIn(const std::string& Folder)
{
	// Folders are listed as well as files. Directory order is unspecified, so the names are sorted
	// before tests compare them; a leftover temporary file would show up here as an extra name.
	std::vector<std::string> Names;
	for (const auto& Entry : std::filesystem::directory_iterator(Folder))
		Names.push_back(Entry.path().filename().string());
	std::sort(Names.begin(), Names.end());
	return Names;
}

bool StartsWith(const std::u16string& Text, const std::u16string& Start)
{
	// When Text is shorter than Start, compare takes what there is and the result is unequal: "ab"
	// against "abc" gives false and does not throw.
	return Text.compare(0, Start.size(), Start) == 0;
}

// A package file written by hand, field by field as UnLinker.h lays it out, with the
// place of each field that a damaged copy changes. It holds one object "Made" of the
// test class, whose tags are an unknown property, Count as a float, Count, Ratio at an
// element it does not have, bFirst, Other, Text and Numbers.
struct HandMadeFile
{
	// Fields are appended here in file order, so an offset stored in At stays right as long as
	// nothing is inserted before it.
	std::vector<BYTE> Bytes;
	std::map<std::string, size_t> At;

	void Byte(BYTE Value) { Bytes.push_back(Value); }
	void Dword(DWORD Value)
	{
		// Writes the lowest byte first: 7 becomes 7, 0, 0, 0. Negative references are cast to
		// DWORD and come out as two's complement.
		for (INT Shift = 0; Shift < 32; Shift += 8)
			Byte(BYTE(Value >> Shift));
	}
	// Records where the next byte will go, so it must be called before the field is written.
	void Mark(const std::string& Field) { At[Field] = Bytes.size(); }
	void Name(const char16_t* Text)
	{
		// A name is a 16-bit length in characters, then the characters at two bytes each, with no
		// terminator. "Core" takes 2 + 4 * 2 = 10 bytes.
		const size_t Length = std::char_traits<char16_t>::length(Text);
		Byte(BYTE(Length));
		Byte(BYTE(Length >> 8));
		for (size_t Index = 0; Index < Length; Index++)
		{
			Byte(BYTE(Text[Index]));
			Byte(BYTE(Text[Index] >> 8));
		}
	}
	// A tag whose value is Value's bytes.
	void Tag(DWORD Name, EPropertyKind Kind, DWORD Element, const std::vector<BYTE>& Value)
	{
		// The header is 13 bytes: name index 4, kind 1, element 4, value size 4. The size
		// therefore starts 9 bytes into the tag and the value 13 bytes in, which the constructor
		// uses to adjust its marks.
		Dword(Name);
		Byte(BYTE(Kind));
		Dword(Element);
		Dword(DWORD(Value.size()));
		Bytes.insert(Bytes.end(), Value.begin(), Value.end());
	}
	void Patch(const std::string& Field, DWORD Value)
	{
		// Overwrites four bytes in place and leaves the length alone. Both lookups use at(), so a
		// misspelt field or one beyond a shortened file throws instead of writing elsewhere.
		for (INT Shift = 0; Shift < 32; Shift += 8)
			Bytes.at(At.at(Field) + Shift / 8) = BYTE(Value >> Shift);
	}

	HandMadeFile()
	{
		// These are indices into the name table written below, so the two lists must keep the same
		// order. Core is 0, Made is 5, None is 13 and NameCount is 14.
		enum
		{
			Core,
			Package,
			Class,
			HalvrinTests,
			PackageTestObject,
			Made,
			Unknown,
			Count,
			Ratio,
			bFirst,
			Other,
			Text,
			Numbers,
			None,
			NameCount
		};
		Mark("tag");
		Dword(PackageFileTag);
		Mark("version");
		Dword(PackageFileVersion);
		Mark("size");
		// A placeholder, as is the data size further down; both are patched once the bytes they
		// count have been written.
		Dword(0);
		Mark("name count");
		Dword(NameCount);
		Mark("first name");
		for (const char16_t* Text : {u"Core", u"Package", u"Class", u"HalvrinTests", u"PackageTestObject", u"Made",
		             u"Unknown", u"Count", u"Ratio", u"bFirst", u"Other", u"Text", u"Numbers", u"None"})
			Name(Text);
		Dword(2); // imports: the test classes' package, then the class in it
		Dword(Core);
		Dword(Package);
		Mark("package outer");
		Dword(0);
		Mark("package name");
		Dword(HalvrinTests);
		Dword(Core);
		Dword(Class);
		// References are signed: 0 is none, -1 the first import, -2 the second, and 1 the first
		// export. Here -1 puts the class inside the HalvrinTests package, the first import.
		Dword(DWORD(-1));
		Mark("class name");
		Dword(PackageTestObject);
		Dword(1); // exports
		Mark("export class");
		// The second import, PackageTestObject, is the class of the one export.
		Dword(DWORD(-2));
		Mark("export outer");
		Dword(0);
		Mark("export name");
		Dword(Made);
		Dword(RF_Public);
		Mark("data size");
		Dword(0);
		const size_t DataStart = Bytes.size();
		// Tags a loader must pass over are mixed with ones it must apply. The skipped ones are
		// Unknown, Count as the float 1.0 and element 3 of Ratio; because each gives its size,
		// reading can go on at the next tag.
		Tag(Unknown, CPT_Int, 0, {99, 0, 0, 0});
		Tag(Count, CPT_Float, 0, {0, 0, 0x80, 0x3F});
		Mark("count size");
		Tag(Count, CPT_Int, 0, {7, 0, 0, 0});
		Tag(Ratio, CPT_Float, 3, {0, 0, 0x80, 0x3F});
		Mark("bool");
		Tag(bFirst, CPT_Bool, 0, {1});
		Mark("reference");
		Tag(Other, CPT_Object, 0, {0, 0, 0, 0});
		Mark("text");
		Tag(Text, CPT_String, 0, {2, 0, 0, 0, 'h', 0, 'i', 0});
		Mark("numbers");
		// An array value begins with the kind of its elements, then their count, then the
		// elements: one INT, 42.
		Tag(Numbers, CPT_Array, 0, {CPT_Int, 1, 0, 0, 0, 42, 0, 0, 0});
		Dword(PackageEndOfProperties);
		// The marks were set at the start of each tag and now move to the field that gets damaged.
		// 13 skips the header to the value, 14 also skips the array's kind byte to reach the
		// count, and 9 reaches the value size.
		At["reference"] += 13;
		At["text"] += 13;
		At["numbers"] += 14;
		At["bool"] += 13;
		At["count size"] += 9;
		// Both sizes need the finished bytes. The export's data comes to 146: five tags of 17
		// bytes, bFirst 14, Text 21, Numbers 22 and the 4 that end the properties.
		Patch("data size", DWORD(Bytes.size() - DataStart));
		Patch("size", DWORD(Bytes.size()));
		// Unlike the other entries this is a name index, 13, and not an offset. It is kept here
		// because the enum can't be seen outside the constructor, and it must not be passed to
		// Patch as a field.
		At["none"] = None;
	}
};
} // namespace

class PackageFileTest : public ScratchFolderTest
{
protected:
	void SetUp() override
	{
		// The base sets up first. Asking for the defaults here has the class ready before a test
		// whose first use of it is a load, such as the hand-made file.
		ScratchFolderTest::SetUp();
		UPackageTestObject::StaticClass()->GetDefaults();
	}
	void TearDown() override
	{
		// A null object unties every loader. One left over would reach the next test, where
		// AFreedPackageTakesItsLoaderAlong expects to count exactly one.
		UObject::ResetLoaders(nullptr, 0, 1);
		ScratchFolderTest::TearDown();
	}

	// A new package of this test's own: Name with the test's name after it.
	static UPackage* NewPackage(const std::u16string& Name)
	{
		return UObject::CreatePackage(nullptr, UniqueName(Name).c_str());
	}
	static std::u16string UniqueName(const std::u16string& Name)
	{
		// Packages can outlive the test that made them, so the test's name keeps two tests that
		// both ask for "Source" from sharing one.
		const std::string Test = testing::UnitTest::GetInstance()->current_test_info()->name();
		return Name + Wide(Test);
	}
	// The path of a file for the package Name, and the FString of it.
	std::string FileOf(const std::u16string& Name) const
	{
		// A loaded package is named after its file, so the name given here decides where a load
		// goes. NewPackage and FileOf with the same name mean the load goes over that package;
		// with different names it makes a second one.
		return PathOf(appToUtf8(UniqueName(Name).c_str()) + ".pkg");
	}
	static UBOOL Save(UPackage* Package, UObject* Base, const std::string& Path, DWORD TopLevelFlags = 0,
	        FOutputDevice* Error = GLog)
	{
		return UObject::SavePackage(Package, Base, TopLevelFlags, *appFromUtf8(Path.c_str()), Error);
	}
	static UPackage* Load(const std::string& Path, DWORD Flags = LOAD_None, UPackage* Into = nullptr)
	{
		return UObject::LoadPackage(Into, *appFromUtf8(Path.c_str()), Flags);
	}
};

TEST_F(PackageFileTest, ObjectsComeBackWithTheirValuesAndReferences)
{
	UPackage* Source = NewPackage(u"Source");
	// Outside lives in another package and must be saved as a reference by name, while Passing is
	// in the transient package and must not be saved at all.
	UPackageTestObject* Outside = NewObject(NewPackage(u"Elsewhere"), TEXT("Outside"));
	UPackageTestObject* Passing = NewObject(UObject::GetTransientPackage(), nullptr);
	UPackageTestObject* First = NewObject(Source, TEXT("First"));
	UPackageTestObject* Inner = NewObject(First, TEXT("Inner"));
	// The values differ from the defaults and reach for edges: a byte above 127, negative numbers,
	// the largest INT, text beyond ASCII, an empty word and an empty row. -1.25 is exact in
	// binary, so it can be compared with ==.
	First->SetFlags(RF_Public | RF_Transactional);
	First->Small = 200;
	First->Count = -7;
	First->Bits = 2;
	First->Ratio = -1.25f;
	First->Tag = FName(TEXT("Loaded tag"), FNAME_Add);
	First->Text = TEXT("Grüße");
	First->Other = Inner;
	First->Pair[1] = Outside;
	for (INT Number : {3, -1, 0x7FFFFFFF})
		First->Numbers.AddItem(Number);
	for (const TCHAR* Word : {TEXT("one"), TEXT(""), TEXT("three")})
		First->Words.AddItem(FString(Word));
	for (UObject* Link : {(UObject*)Inner, (UObject*)nullptr, (UObject*)Outside, (UObject*)Passing})
		First->Links.AddItem(Link);
	First->Point.X = 9;
	First->Point.Label = TEXT("nine");
	First->Points.AddZeroed(2);
	First->Points(0).X = 1;
	First->Points(0).Label = TEXT("a");
	First->Points(1).X = 2;
	First->Rows.AddZeroed(3);
	First->Rows(0).AddItem(1);
	First->Rows(0).AddItem(2);
	First->Rows(2).AddItem(3);
	// First and Inner now refer to each other, so saving and loading must both cope with a cycle.
	Inner->Other = First;
	// Text's default is "Unchanged", so an empty string is a change and has to be written; leaving
	// it out would bring the default back.
	Inner->Text = TEXT("");
	Inner->Bits = 1;
	ASSERT_TRUE(Save(Source, First, FileOf(u"RoundTrip")));

	// The file is called RoundTrip and the package Source, so this makes new objects and the
	// checks below can't pass by looking at the originals.
	UPackage* Loaded = Load(FileOf(u"RoundTrip"));
	ASSERT_NE(Loaded, nullptr);
	EXPECT_EQ(std::u16string(Loaded->GetName()), UniqueName(u"RoundTrip")) << "named after its file";
	EXPECT_EQ(NamesIn(Loaded), (std::vector<std::u16string>{u"First", u"Inner"}));
	UPackageTestObject* LoadedFirst = FindObject(Loaded, TEXT("First"));
	ASSERT_NE(LoadedFirst, nullptr);
	UPackageTestObject* LoadedInner = FindObject(LoadedFirst, TEXT("Inner"));
	ASSERT_NE(LoadedInner, nullptr) << "inside the object it was in";
	// Other flags may differ after a load, so just the two that were set are compared.
	EXPECT_EQ(LoadedFirst->GetFlags() & (RF_Public | RF_Transactional), DWORD(RF_Public | RF_Transactional));
	EXPECT_EQ(LoadedFirst->Small, 200);
	EXPECT_EQ(LoadedFirst->Count, -7);
	EXPECT_EQ(LoadedFirst->Bits, 2u);
	EXPECT_EQ(LoadedFirst->Ratio, -1.25f);
	EXPECT_EQ(std::u16string(*LoadedFirst->Tag), u"Loaded tag");
	EXPECT_EQ(TextOf(LoadedFirst->Text), u"Grüße");
	EXPECT_EQ(LoadedFirst->Other, LoadedInner);
	EXPECT_EQ(LoadedFirst->Pair[0], nullptr);
	EXPECT_EQ(LoadedFirst->Pair[1], Outside) << "an object of another package is the same object";
	EXPECT_EQ(IntsOf(LoadedFirst->Numbers), (std::vector<INT>{3, -1, 0x7FFFFFFF}));
	ASSERT_EQ(LoadedFirst->Words.Num(), 3);
	EXPECT_EQ(TextOf(LoadedFirst->Words(0)), u"one");
	EXPECT_EQ(TextOf(LoadedFirst->Words(1)), u"");
	EXPECT_EQ(TextOf(LoadedFirst->Words(2)), u"three");
	// The slots that can't be filled stay in the array as null, so the later elements keep their
	// places.
	EXPECT_EQ(std::vector<UObject*>(LoadedFirst->Links.begin(), LoadedFirst->Links.end()),
	        (std::vector<UObject*>{LoadedInner, nullptr, Outside, nullptr}))
	        << "an object of the transient package is not in the file";
	EXPECT_EQ(LoadedFirst->Point.X, 9);
	EXPECT_EQ(TextOf(LoadedFirst->Point.Label), u"nine");
	ASSERT_EQ(LoadedFirst->Points.Num(), 2);
	EXPECT_EQ(LoadedFirst->Points(0).X, 1);
	EXPECT_EQ(TextOf(LoadedFirst->Points(0).Label), u"a");
	EXPECT_EQ(LoadedFirst->Points(1).X, 2);
	EXPECT_EQ(TextOf(LoadedFirst->Points(1).Label), u"");
	ASSERT_EQ(LoadedFirst->Rows.Num(), 3);
	EXPECT_EQ(IntsOf(LoadedFirst->Rows(0)), (std::vector<INT>{1, 2}));
	EXPECT_EQ(IntsOf(LoadedFirst->Rows(1)), std::vector<INT>{});
	EXPECT_EQ(IntsOf(LoadedFirst->Rows(2)), std::vector<INT>{3});
	EXPECT_EQ(LoadedInner->Other, LoadedFirst);
	EXPECT_EQ(LoadedInner->Bits, 1u);
	EXPECT_EQ(TextOf(LoadedInner->Text), u"") << "a value that differs from the default";
	EXPECT_EQ(LoadedInner->Count, 5) << "a value equal to the default";
	EXPECT_EQ(LoadedInner->Ratio, 0.5f);
}

TEST_F(PackageFileTest, TheFileHoldsWhatTheBaseAndTheTopLevelFlagsReach)
{
	UPackage* Source = NewPackage(u"Reached");
	UPackageTestObject* Base = NewObject(Source, TEXT("Base"));
	UPackageTestObject* Linked = NewObject(Source, TEXT("Linked"));
	UPackageTestObject* Gone = NewObject(Source, TEXT("Gone"));
	UPackageTestObject* Passing = NewObject(Source, TEXT("Passing"));
	UPackageTestObject* Standalone = NewObject(Source, TEXT("Standalone"));
	NewObject(Source, TEXT("Unreached"));
	Base->Other = Linked;
	Base->Pair[0] = Gone;
	Base->Pair[1] = Passing;
	// Gone is destroyed but its memory is not freed here, so Base still holds a pointer to it that
	// the save has to recognise and leave out.
	Gone->ConditionalDestroy();
	Passing->SetFlags(RF_Transient);
	Standalone->SetFlags(RF_Standalone);
	Standalone->Other = Linked;
	struct Case
	{
		const char* Name;
		UObject* Base;
		DWORD TopLevelFlags;
		std::vector<std::u16string> Saved;
	};
	const Case Cases[] = {
	        {"the base and what it reaches", Base, 0, {u"Base", u"Linked"}},
	        {"and the standalone objects", Base, RF_Standalone, {u"Base", u"Linked", u"Standalone"}},
	        {"the standalone objects alone", nullptr, RF_Standalone, {u"Linked", u"Standalone"}},
	        {"nothing", nullptr, 0, {}},
	};
	INT Run = 0;
	for (const Case& Case : Cases)
	{
		// A number per case gives Reach0 to Reach3, so each file loads into a package of its own
		// and not over the objects of the case before.
		const std::u16string File = u"Reach" + Wide(std::to_string(Run++));
		ASSERT_TRUE(Save(Source, Case.Base, FileOf(File), Case.TopLevelFlags)) << Case.Name;
		UPackage* Loaded = Load(FileOf(File));
		ASSERT_NE(Loaded, nullptr) << Case.Name;
		EXPECT_EQ(NamesIn(Loaded), Case.Saved) << Case.Name;
		// Base is missing by design in the last two cases, and the name list has already checked
		// that.
		if (UPackageTestObject* LoadedBase = FindObject(Loaded, TEXT("Base")))
		{
			EXPECT_EQ(LoadedBase->Other, FindObject(Loaded, TEXT("Linked"))) << Case.Name;
			EXPECT_EQ(LoadedBase->Pair[0], nullptr) << Case.Name << ": a destroyed object is not in the file";
			EXPECT_EQ(LoadedBase->Pair[1], nullptr) << Case.Name << ": nor is a transient one";
		}
	}
}

TEST_F(PackageFileTest, AReferenceToAnObjectThatIsGoneLoadsAsNone)
{
	UPackage* Source = NewPackage(u"Imports");
	UPackageTestObject* Object = NewObject(Source, TEXT("Object"));
	UPackageTestObject* Outside = NewObject(NewPackage(u"Gone"), TEXT("Outside"));
	Object->Other = Outside;
	Object->Count = 11;
	ASSERT_TRUE(Save(Source, Object, FileOf(u"Imports")));
	// The object must go after the save and before the load, so that the file names something that
	// can no longer be found.
	delete Outside;
	LogCapture Log;
	// The file carries Source's own name, so the load goes over Source and Object, and Other must
	// be set to null there.
	UPackage* Loaded = Load(FileOf(u"Imports"));
	ASSERT_NE(Loaded, nullptr);
	UPackageTestObject* Copy = FindObject(Loaded, TEXT("Object"));
	ASSERT_NE(Copy, nullptr);
	EXPECT_EQ(Copy->Other, nullptr);
	EXPECT_EQ(Copy->Count, 11);
	ASSERT_EQ(Log.Lines.size(), 1u);
	EXPECT_TRUE(
	        StartsWith(Log.Lines[0], u"Failed import in " + Wide(FileOf(u"Imports")) + u": PackageTestObject Outside"))
	        << appToUtf8(Log.Lines[0].c_str());
}

TEST_F(PackageFileTest, AHandMadeFileLoadsTheTagsItsClassDeclares)
{
	const HandMadeFile File;
	WriteBytes(FileOf(u"HandMade"), File.Bytes);
	LogCapture Log;
	UPackage* Loaded = Load(FileOf(u"HandMade"));
	ASSERT_NE(Loaded, nullptr);
	// Passing over an unknown tag, a wrong kind or a missing element is normal and must not be
	// logged.
	EXPECT_TRUE(Log.Lines.empty());
	UPackageTestObject* Made = FindObject(Loaded, TEXT("Made"));
	ASSERT_NE(Made, nullptr);
	EXPECT_EQ(Made->GetFlags() & RF_Public, DWORD(RF_Public));
	EXPECT_EQ(Made->Count, 7) << "the tag whose kind matches";
	EXPECT_EQ(Made->Ratio, 0.5f) << "an element the property does not have is passed over";
	EXPECT_EQ(Made->Bits, 1u);
	EXPECT_EQ(Made->Other, nullptr);
	EXPECT_EQ(TextOf(Made->Text), u"hi");
	EXPECT_EQ(IntsOf(Made->Numbers), std::vector<INT>{42});
}

// Each file is refused whole: LoadPackage gives None with a line that names it, and
// makes no package.
TEST_F(PackageFileTest, DamagedAndForeignFilesGiveNone)
{
	// A damage is a change made to an otherwise good file, so each case fails for its own reason.
	typedef std::function<void(HandMadeFile&)> FDamage;
	const auto Set = [](const char* Field, DWORD Value) -> FDamage
	{
		// Captures by value, because the returned function runs long after Field and Value have
		// gone out of scope.
		return [=](HandMadeFile& File)
		{
			File.Patch(Field, Value);
		};
	};
	const auto Cut = [](size_t Keep) -> FDamage
	{
		return [=](HandMadeFile& File)
		{
			// The minimum keeps a large Keep from growing the file, which resize would fill with
			// zeros.
			File.Bytes.resize(std::min(Keep, File.Bytes.size()));
		};
	};
	struct Case
	{
		const char* Name;
		FDamage Damage;
	};
	const Case Cases[] = {
	        {"an empty file", Cut(0)},
	        {"cut inside the header", Cut(9)},
	        {"cut after the names",
	                [](HandMadeFile& File)
	                {
		                File.Bytes.resize(File.At.at("package outer"));
	                }},
	        {"cut by one byte",
	                [](HandMadeFile& File)
	                {
		                File.Bytes.pop_back();
	                }},
	        {"cut after the names, its size to match",
	                [](HandMadeFile& File)
	                {
		                // With the size corrected the file passes a check of its length, so the
		                // refusal has to come from reading the tables past the end. The case
		                // without the patch covers the length check.
		                File.Bytes.resize(File.At.at("package outer"));
		                File.Patch("size", DWORD(File.Bytes.size()));
	                }},
	        {"foreign bytes",
	                [](HandMadeFile& File)
	                {
		                File.Bytes.assign({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0});
	                }},
	        {"another tag", Set("tag", 0x46464952)},
	        {"a later version", Set("version", PackageFileVersion + 1)},
	        {"a byte past the end",
	                [](HandMadeFile& File)
	                {
		                File.Bytes.push_back(0);
	                }},
	        {"a byte past the exports",
	                [](HandMadeFile& File)
	                {
		                File.Bytes.push_back(0);
		                File.Patch("size", DWORD(File.Bytes.size()));
	                }},
	        {"more names than bytes", Set("name count", 0x40000000)},
	        {"a name without text",
	                [](HandMadeFile& File)
	                {
		                // Clears the low byte of the length of "Core", so 4 becomes 0.
		                File.Bytes.at(File.At.at("first name")) = 0;
	                }},
	        {"a name past the name table", Set("package name", 99)},
	        {"an import inside a later import", Set("package outer", DWORD(-1))},
	        {"a class that is missing", Set("class name", 6)},
	        {"a class that is an export", Set("export class", 1)},
	        {"a package for a class", Set("export class", DWORD(-1))},
	        {"an export inside a later export", Set("export outer", 1)},
	        {"an export named None",
	                [](HandMadeFile& File)
	                {
		                File.Patch("export name", DWORD(File.At.at("none")));
	                }},
	        {"a value longer than its tag", Set("count size", 3)},
	        {"a tag longer than the data", Set("count size", 0xFFFFFFF0)},
	        {"a bool of 2",
	                [](HandMadeFile& File)
	                {
		                File.Bytes.at(File.At.at("bool")) = 2;
	                }},
	        {"a reference past the tables", Set("reference", 2)},
	        {"a reference past the imports", Set("reference", DWORD(-3))},
	        {"a text longer than its tag", Set("text", 1000)},
	        {"more elements than bytes", Set("numbers", 0x10000000)},
	};
	// One path serves all the cases: a refused load makes no package, so nothing carries over to
	// the next.
	const std::string Path = FileOf(u"Damaged");
	for (const Case& Case : Cases)
	{
		// Built anew for each case, since the damage changes it.
		HandMadeFile File;
		Case.Damage(File);
		WriteBytes(Path, File.Bytes);
		LogCapture Log;
		EXPECT_EQ(Load(Path), nullptr) << Case.Name;
		ASSERT_FALSE(Log.Lines.empty()) << Case.Name;
		// Just the last line is checked, because other lines may come before it, for instance
		// about an import that was not found.
		EXPECT_TRUE(StartsWith(Log.Lines.back(), u"Failed to load " + Wide(Path) + u": "))
		        << Case.Name << ": " << appToUtf8(Log.Lines.back().c_str());
		EXPECT_EQ(FindPackage(UniqueName(u"Damaged").c_str()), nullptr) << Case.Name;
	}
}

TEST_F(PackageFileTest, AMissingFileGivesNoneWithALineUnlessNoWarn)
{
	struct Case
	{
		const char* Name;
		std::string Path;
		DWORD Flags;
		size_t Lines;
	};
	// A folder with a package's extension, so that the path exists but can't be read as a file.
	std::filesystem::create_directories(PathOf("Folder.pkg"));
	const Case Cases[] = {
	        {"a missing file", PathOf("Missing.pkg"), LOAD_None, 1},
	        {"a missing file, quietly", PathOf("Missing.pkg"), LOAD_NoWarn, 0},
	        {"a folder", PathOf("Folder.pkg"), LOAD_None, 1},
	        {"a path without a name", PathOf(""), LOAD_None, 1},
	};
	for (const Case& Case : Cases)
	{
		LogCapture Log;
		EXPECT_EQ(Load(Case.Path, Case.Flags), nullptr) << Case.Name;
		EXPECT_EQ(Log.Lines.size(), Case.Lines) << Case.Name;
	}
	EXPECT_EQ(FindPackage(TEXT("Missing")), nullptr);
}

TEST_F(PackageFileTest, LoadedObjectsRecordTheirFileUntilTheirLoaderIsReset)
{
	UPackage* Source = NewPackage(u"Recorded");
	UPackageTestObject* Original = NewObject(Source, TEXT("Original"));
	Original->Count = 1;
	const std::string Path = FileOf(u"Record");
	ASSERT_TRUE(Save(Source, Original, Path));
	UPackage* Loaded = Load(Path);
	ASSERT_NE(Loaded, nullptr);
	UPackageTestObject* Copy = FindObject(Loaded, TEXT("Original"));
	ASSERT_NE(Copy, nullptr);
	// The cast relies on Linker pointing to the loader for objects that came from a file.
	FLinkerLoad* Linker = (FLinkerLoad*)Copy->Linker;
	ASSERT_NE(Linker, nullptr);
	EXPECT_EQ(appToUtf8(*Linker->GetFilename()), Path);
	// The index is the object's place among the file's exports, and Original is the first and only
	// one.
	EXPECT_EQ(Copy->LinkerIndex, 0);
	EXPECT_EQ(Loaded->Linker, Linker);

	// While its loader lives, the package is given back as it is: the file is not read.
	Original->Count = 2;
	// The package is Recorded and the file Record, so Original and Copy are different objects and
	// this save changes the file alone. Copy keeps 1 until the file is read again.
	ASSERT_TRUE(Save(Source, Original, Path));
	EXPECT_EQ(Load(Path), Loaded);
	EXPECT_EQ(Copy->Count, 1);

	UObject::ResetLoaders(Loaded, 0, 1);
	EXPECT_EQ(Copy->Linker, nullptr);
	EXPECT_EQ(Copy->LinkerIndex, INDEX_NONE);
	EXPECT_EQ(Loaded->Linker, nullptr);
	EXPECT_EQ(Load(Path), Loaded) << "read again, into the package in memory";
	EXPECT_EQ(FindObject(Loaded, TEXT("Original")), Copy) << "over the same object";
	EXPECT_EQ(Copy->Count, 2);
	EXPECT_NE(Copy->Linker, nullptr);
}

TEST_F(PackageFileTest, AFreedPackageTakesItsLoaderAlong)
{
	UPackage* Source = NewPackage(u"Freed");
	UPackageTestObject* Object = NewObject(Source, TEXT("Object"));
	const std::string Path = FileOf(u"Freed");
	ASSERT_TRUE(Save(Source, Object, Path));
	UPackage* Loaded = Load(Path);
	ASSERT_NE(Loaded, nullptr);
	ASSERT_EQ(GetObjLoaders().Num(), 1);
	// As the garbage collector frees them: the objects, then their package.
	delete FindObject(Loaded, TEXT("Object"));
	delete Loaded;
	UPackage* Again = Load(Path);
	ASSERT_NE(Again, nullptr);
	EXPECT_EQ(GetObjLoaders().Num(), 1) << "the loader of the freed package is gone";
	// The one loader left must be the new package's, not the old one still in the list.
	EXPECT_EQ(FindLoader(Again), GetObjLoaders()(0));
}

TEST_F(PackageFileTest, ResettingOnePackageOrAllOfThem)
{
	UPackage* Source = NewPackage(u"Resets");
	UPackageTestObject* Object = NewObject(Source, TEXT("Object"));
	NewObject(Object, TEXT("Part"));
	// The reference puts Part within reach of the base, so it is in both files.
	Object->Other = FindObject(Object, TEXT("Part"));
	ASSERT_TRUE(Save(Source, Object, FileOf(u"ResetA")));
	ASSERT_TRUE(Save(Source, Object, FileOf(u"ResetB")));
	struct Case
	{
		const char* Name;
		INT Target; // 0 the first package, 1 an object inside it, 2 None
		bool bSecondDetached;
	};
	for (const Case& Case : {Case{"a package", 0, false}, Case{"an object of it", 1, false}, Case{"None", 2, true}})
	{
		UPackage* First = Load(FileOf(u"ResetA"));
		UPackage* Second = Load(FileOf(u"ResetB"));
		ASSERT_TRUE(First && Second) << Case.Name;
		UPackageTestObject* FirstObject = FindObject(First, TEXT("Object"));
		UPackageTestObject* FirstPart = FindObject(FirstObject, TEXT("Part"));
		UPackageTestObject* SecondObject = FindObject(Second, TEXT("Object"));
		// A null entry stands for resetting everything; Case.Target picks the index.
		UObject* Targets[] = {First, FirstPart, nullptr};
		UObject::ResetLoaders(Targets[Case.Target], 0, 1);
		EXPECT_EQ(FirstObject->Linker, nullptr) << Case.Name;
		// Resetting through any object of a file must untie the whole file: with FirstPart as the
		// target, FirstObject is released too.
		EXPECT_EQ(FirstPart->Linker, nullptr) << Case.Name;
		EXPECT_EQ(SecondObject->Linker == nullptr, Case.bSecondDetached) << Case.Name;
		// Unties what the case left attached, so the next one reads both files again and starts
		// with linked objects.
		UObject::ResetLoaders(nullptr, 0, 1);
	}
}

TEST_F(PackageFileTest, AFileLoadsOverThePackageInMemory)
{
	UPackage* Source = NewPackage(u"InPlace");
	UPackageTestObject* Object = NewObject(Source, TEXT("Object"));
	Object->Count = 3;
	const std::string Path = FileOf(u"InPlace");
	ASSERT_TRUE(Save(Source, Object, Path));
	// Changed after the save, so these values are in memory alone and the load has to undo them.
	Object->Count = 9;
	Object->Text = TEXT("changed");
	EXPECT_EQ(Load(Path), Source) << "the package named after the file";
	EXPECT_EQ(FindObject(Source, TEXT("Object")), Object);
	EXPECT_EQ(Object->Count, 3);
	// Text equalled its default when saved, so the file has no value for it. The load must
	// therefore put defaults back before it applies the tags.
	EXPECT_EQ(TextOf(Object->Text), u"Unchanged") << "back to the default the file left it at";
	EXPECT_NE(Object->Linker, nullptr);

	UPackage* Into = NewPackage(u"Into");
	EXPECT_EQ(Load(Path, LOAD_None, Into), Into) << "a package given to load into";
	ASSERT_NE(FindObject(Into, TEXT("Object")), nullptr);

	// An object of another class in an export's place stops the load before it starts.
	UPackage* Clash = NewPackage(u"Clash");
	// The file's export named Object is a test object, while the one here is a package, so it
	// can't be loaded over.
	UPackage* InTheWay = UObject::CreatePackage(Clash, TEXT("Object"));
	ASSERT_TRUE(Save(Source, Object, FileOf(u"Clash")));
	LogCapture Log;
	EXPECT_EQ(Load(FileOf(u"Clash")), nullptr);
	EXPECT_EQ(Log.Lines.size(), 1u);
	EXPECT_EQ(NamesIn(Clash), std::vector<std::u16string>{u"Object"});
	EXPECT_EQ(InTheWay->Linker, nullptr);
}

TEST_F(PackageFileTest, AFailedSaveIsReportedToItsDeviceAndWritesNothing)
{
	UPackage* Source = NewPackage(u"Refused");
	UPackageTestObject* Object = NewObject(Source, TEXT("Object"));
	UPackageTestObject* Outside = NewObject(NewPackage(u"Outside"), TEXT("Outside"));
	UPackageTestObject* Passing = NewObject(Source, TEXT("Passing"));
	Passing->SetFlags(RF_Transient);
	std::filesystem::create_directories(PathOf("Folder.pkg"));
	struct Case
	{
		const char* Name;
		UPackage* Package;
		UObject* Base;
		std::string Path;
	};
	const Case Cases[] = {
	        {"a missing folder", Source, Object, PathOf("Missing/Level.pkg")},
	        {"a folder in the file's place", Source, Object, PathOf("Folder.pkg")},
	        {"no package", nullptr, Object, PathOf("None.pkg")},
	        {"a base outside the package", Source, Outside, PathOf("Outside.pkg")},
	        {"a transient base", Source, Passing, PathOf("Passing.pkg")},
	};
	for (const Case& Case : Cases)
	{
		LineCollector Device;
		LogCapture Log;
		// The device is passed in place of GLog, so the message must arrive there once and the log
		// must stay empty.
		EXPECT_FALSE(Save(Case.Package, Case.Base, Case.Path, 0, &Device)) << Case.Name;
		ASSERT_EQ(Device.Lines.size(), 1u) << Case.Name;
		EXPECT_TRUE(StartsWith(Device.Lines[0], u"Can't save " + Wide(Case.Path) + u": ")) << Case.Name;
		EXPECT_TRUE(Log.Lines.empty()) << Case.Name;
		// The folder made above is the only entry allowed, so neither the target nor a temporary
		// file may remain.
		EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{"Folder.pkg"}) << Case.Name;
	}
}

TEST_F(PackageFileTest, ASaveThatFailsPartWayLeavesTheOldFileWhole)
{
	UPackage* Source = NewPackage(u"PartWay");
	UPackageTestObject* Object = NewObject(Source, TEXT("Object"));
	// 4096 INTs take at least 16384 bytes, well beyond the limit set below, so the save is certain
	// to hit it.
	for (INT Index = 0; Index < 4096; Index++)
		Object->Numbers.AddItem(Index);
	const std::string Path = FileOf(u"PartWay");
	const std::vector<BYTE> Old(100, 'o');
	WriteBytes(Path, Old);
	// The limit and the ignored signal apply to a whole process, so they are set in a separate one
	// and the later save here runs without them.
	InFreshProcess(
	        [&]
	        {
		        // Writes past 4 KiB fail, as on a full disk.
		        signal(SIGXFSZ, SIG_IGN);
		        // Going past this limit normally kills the process with SIGXFSZ. With the signal
		        // ignored the write fails with an error instead, and SavePackage gets to report
		        // it.
		        const rlimit Limit = {4096, RLIM_INFINITY};
		        ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &Limit), 0);
		        LineCollector Device;
		        EXPECT_FALSE(Save(Source, Object, Path, 0, &Device));
		        ASSERT_EQ(Device.Lines.size(), 1u);
		        EXPECT_TRUE(StartsWith(Device.Lines[0], u"Can't save " + Wide(Path) + u": "));
	        });
	EXPECT_EQ(ReadBytes(Path), Old);
	// The old file is alone in the folder, so the unfinished output was removed as well.
	EXPECT_EQ(FilesIn(Folder), std::vector<std::string>{std::filesystem::path(Path).filename().string()});
	// Without the limit the save goes through and replaces the file.
	ASSERT_TRUE(Save(Source, Object, Path));
	// Shows that the data does cross the limit, so the earlier failure came from a write and not
	// from something before it.
	EXPECT_GT(ReadBytes(Path).size(), 4096u);
	EXPECT_EQ(FilesIn(Folder).size(), 1u);
}
