// LoadPackage: a package file's objects back into memory (UnLinker.h). The file is
// read whole and checked whole, and every name it makes is made, before the first
// object is: a file that does not load leaves nothing behind.
#include "Core.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>

namespace
{
// Why a file does not load.
struct FPackageError
{
	const TCHAR* Reason;
};

[[noreturn]] void Fail(const TCHAR* Reason)
{
	throw FPackageError{Reason};
}

// The one reader of a package file's bytes: every read, and every count before it
// sizes anything, is checked against the bytes that are left.
class FPackageReader
{
public:
	FPackageReader() : Cursor(nullptr), End(nullptr) {}
	FPackageReader(const BYTE* InCursor, const BYTE* InEnd) : Cursor(InCursor), End(InEnd) {}

	DWORD Left() const { return DWORD(End - Cursor); }
	bool AtEnd() const { return Cursor == End; }

	BYTE Byte()
	{
		Check(1);
		return *Cursor++;
	}
	BYTE PeekByte() const
	{
		Check(1);
		return *Cursor;
	}
	WORD Word()
	{
		Check(2);
		const WORD Value = WORD(Cursor[0] | Cursor[1] << 8);
		Cursor += 2;
		return Value;
	}
	DWORD Dword()
	{
		Check(4);
		const DWORD Value = DWORD(Cursor[0]) | DWORD(Cursor[1]) << 8 | DWORD(Cursor[2]) << 16 | DWORD(Cursor[3]) << 24;
		Cursor += 4;
		return Value;
	}
	INT Int() { return INT(Dword()); }
	// A count of things of at least MinBytes each: accepted only when all of them fit
	// in what is left.
	DWORD Count(DWORD MinBytes)
	{
		const DWORD Value = Dword();
		if (Value > Left() / MinBytes)
			Fail(TEXT("a count is larger than the bytes left"));
		return Value;
	}
	// Count UTF-16 units, read into Text.
	void Units(DWORD Count, TCHAR* Text)
	{
		if (Count > Left() / 2)
			Fail(TEXT("a text is longer than the bytes left"));
		for (DWORD Index = 0; Index < Count; Index++, Cursor += 2)
			Text[Index] = TCHAR(Cursor[0] | Cursor[1] << 8);
	}
	// The next Size bytes as a reader of their own; this one goes on after them.
	FPackageReader Split(DWORD Size)
	{
		Check(Size);
		const FPackageReader Part(Cursor, Cursor + Size);
		Cursor += Size;
		return Part;
	}

private:
	void Check(DWORD Size) const
	{
		// Compared with what is left, never as Cursor + Size with End: a size taken
		// from the file can be large enough to wrap the sum.
		if (Size > Left())
			Fail(TEXT("a read runs past the end of its data"));
	}

	const BYTE* Cursor;
	const BYTE* End;
};

// The fewest bytes a value of each kind takes in a file, which bounds an array's count.
DWORD MinValueBytes(const UProperty* Property)
{
	switch (Property->Kind)
	{
	case CPT_Byte:
	case CPT_Bool:
		return 1;
	case CPT_Int:
	case CPT_Float:
	case CPT_Object:
	case CPT_Name:
	case CPT_String:
	case CPT_Struct: // the end of its properties
		return 4;
	case CPT_Array: // element kind and count
		return 5;
	}
	return 1;
}

// Whether objects of Class can come from a file: classes the engine constructs, whose
// objects outlive a process; never code or classes themselves.
bool CanLoadObjectsOf(const UClass* Class)
{
	return Class->ClassConstructor && !(Class->ClassFlags & (CLASS_Abstract | CLASS_Transient)) &&
	       !Class->IsChildOf(UStruct::StaticClass());
}

struct FFileName
{
	TCHAR Text[NAME_SIZE]; // with its terminator
	INT EngineIndex;       // the engine's name for Text: NotLookedUp, NotAName, or an index
};

struct FImport
{
	DWORD ClassPackage; // names of the file
	DWORD ClassName;
	INT Outer; // a reference to an earlier import, or 0
	DWORD ObjectName;
	UObject* Object; // what it stands for here; null when nothing does
};

struct FExport
{
	UClass* Class;
	INT Outer; // 1 + an earlier export, or 0 for the package
	FName Name;
	DWORD Flags;
	FPackageReader Data;
	UObject* Existing; // the object of the same outer and name that it replaces, or null
	UObject* Object;
};

class FPackageLoader
{
public:
	FPackageLoader(const TCHAR* InFilename, DWORD InLoadFlags) : Filename(InFilename), LoadFlags(InLoadFlags) {}

	// Reads and checks the whole file for Package (null when it is to be made), making
	// every name it needs; throws FPackageError.
	void Read(const TArray<BYTE>& Bytes, UPackage* InPackage)
	{
		Package = InPackage;
		FPackageReader Reader(Bytes.GetTypedData(), Bytes.GetTypedData() + Bytes.Num());
		if (Reader.Left() < PackageHeaderSize || Reader.Dword() != PackageFileTag)
			Fail(TEXT("it is not a package file"));
		if (Reader.Dword() != PackageFileVersion)
			Fail(TEXT("its package version is not one this engine reads"));
		const DWORD Size = Reader.Dword();
		if (Size > DWORD(Bytes.Num()))
			Fail(TEXT("the file is truncated"));
		if (Size < DWORD(Bytes.Num()))
			Fail(TEXT("the file goes on past its end"));
		ReadNames(Reader);
		ReadImports(Reader);
		ReadExports(Reader);
		if (!Reader.AtEnd())
			Fail(TEXT("the file goes on past its exports"));
	}

	// Makes the package and the objects, fills them and ties them to Linker, whose
	// room was taken before.
	UPackage* Create(FName PackageName, FLinkerLoad* Linker)
	{
		if (!Package)
			Package =
			        ConstructObject<UPackage>(UPackage::StaticClass(), nullptr, PackageName, RF_Public | RF_Standalone);
		Linker->AttachPackage(Package);
		for (INT Index = 0; Index < Exports.Num(); Index++)
		{
			FExport& Export = Exports(Index);
			if (Export.Existing)
			{
				Export.Object = Export.Existing;
				ResetToDefaults(Export.Object);
				Export.Object->SetFlags(Export.Flags);
			}
			else
			{
				UObject* Outer = Export.Outer ? Exports(Export.Outer - 1).Object : Package;
				Export.Object = UObject::StaticConstructObject(Export.Class, Outer, Export.Name, Export.Flags);
			}
			Linker->Attach(Export.Object, Index);
		}
		for (FExport& Export : Exports)
		{
			FPackageReader Data = Export.Data;
			ReadProperties(Data, Export.Class, (BYTE*)Export.Object, 0);
		}
		return Package;
	}

	INT ExportCount() const { return Exports.Num(); }

private:
	static const INT NotLookedUp = -1;
	static const INT NotAName = -2;

	DWORD ReadNameIndex(FPackageReader& Reader) const
	{
		const DWORD Index = Reader.Dword();
		if (Index >= DWORD(Names.Num()))
			Fail(TEXT("a name is out of range"));
		return Index;
	}

	// The engine's name for a name of the file; with FNAME_Find, None when the engine has
	// no such name.
	FName EngineName(DWORD Index, EFindName FindType)
	{
		FFileName& Name = Names(Index);
		if (Name.EngineIndex == NotLookedUp || (Name.EngineIndex == NotAName && FindType != FNAME_Find))
		{
			const FName Found(Name.Text, FindType);
			Name.EngineIndex = Found.IsNone() && FindType == FNAME_Find ? NotAName : Found.GetIndex();
		}
		return Name.EngineIndex == NotAName ? FName() : FName::FromIndex(Name.EngineIndex);
	}

	void ReadNames(FPackageReader& Reader)
	{
		const DWORD Count = Reader.Count(4);
		Names.Empty(Count);
		Names.AddZeroed(Count);
		for (FFileName& Name : Names)
		{
			const WORD Length = Reader.Word();
			if (Length == 0 || Length >= NAME_SIZE)
				Fail(TEXT("a name has no text or too much"));
			Reader.Units(Length, Name.Text);
			Name.Text[Length] = 0;
			if (std::find(Name.Text, Name.Text + Length, TCHAR(0)) != Name.Text + Length)
				Fail(TEXT("a name holds a zero"));
			Name.EngineIndex = NotLookedUp;
		}
	}

	void ReadImports(FPackageReader& Reader)
	{
		const DWORD Count = Reader.Count(16);
		Imports.Empty(Count);
		for (DWORD Index = 0; Index < Count; Index++)
		{
			FImport Import;
			Import.ClassPackage = ReadNameIndex(Reader);
			Import.ClassName = ReadNameIndex(Reader);
			Import.Outer = Reader.Int();
			Import.ObjectName = ReadNameIndex(Reader);
			if (Import.Outer > 0 || (Import.Outer < 0 && DWORD(-SQWORD(Import.Outer)) > Index))
				Fail(TEXT("the outer of an import is no earlier import"));
			Import.Object = FindImport(Import);
			Imports.AddItem(Import);
			// A reference to what is missing loads as None.
			if (!Import.Object && !(LoadFlags & LOAD_NoWarn))
				GLog->Logf(TEXT("Failed import in %s: %s %s"), Filename, Names(Import.ClassName).Text,
				        Names(Import.ObjectName).Text);
		}
	}

	UObject* FindImport(const FImport& Import)
	{
		UObject* Outer = Import.Outer ? Imports(-Import.Outer - 1).Object : nullptr;
		const FName Name = EngineName(Import.ObjectName, FNAME_Find);
		const FName ClassName = EngineName(Import.ClassName, FNAME_Find);
		const FName ClassPackage = EngineName(Import.ClassPackage, FNAME_Find);
		if ((Import.Outer && !Outer) || Name.IsNone() || ClassName.IsNone() || ClassPackage.IsNone())
			return nullptr;
		UObject* Found = UObject::StaticFindObjectFast(nullptr, Outer, Name);
		if (!Found || (Found->GetFlags() & RF_Destroyed))
			return nullptr;
		const UClass* Class = Found->GetClass();
		const bool bClassMatches =
		        Class->GetFName() == ClassName && Class->GetOuter() && Class->GetOuter()->GetFName() == ClassPackage;
		return bClassMatches ? Found : nullptr;
	}

	void ReadExports(FPackageReader& Reader)
	{
		const DWORD Count = Reader.Count(20);
		ExportTotal = Count;
		Exports.Empty(Count);
		for (DWORD Index = 0; Index < Count; Index++)
		{
			FExport Export;
			const INT Class = Reader.Int();
			if (Class >= 0 || DWORD(-SQWORD(Class)) > DWORD(Imports.Num()))
				Fail(TEXT("the class of an export is no import"));
			UObject* ClassObject = Imports(-Class - 1).Object;
			if (!ClassObject || !ClassObject->IsA(UClass::StaticClass()))
				Fail(TEXT("the class of an export cannot be found"));
			Export.Class = (UClass*)ClassObject;
			if (!CanLoadObjectsOf(Export.Class))
				Fail(TEXT("the class of an export has no objects in packages"));
			// A class declares its properties when its defaults are first made.
			Export.Class->GetDefaults();
			Export.Outer = Reader.Int();
			if (Export.Outer < 0 || DWORD(Export.Outer) > Index)
				Fail(TEXT("the outer of an export is no earlier export"));
			Export.Name = EngineName(ReadNameIndex(Reader), FNAME_Add);
			if (Export.Name.IsNone())
				Fail(TEXT("an export has no name"));
			Export.Flags = Reader.Dword() & PackageSavedObjectFlags;
			Export.Data = Reader.Split(Reader.Dword());
			Export.Existing = FindReplaced(Export);
			Export.Object = nullptr;
			FPackageReader Data = Export.Data;
			ReadProperties(Data, Export.Class, nullptr, 0);
			Exports.AddItem(Export);
		}
	}

	// The object that an export takes the place of: one of the same outer and name,
	// which must be of its class. It keeps its address, so what refers to it refers to
	// the loaded object.
	UObject* FindReplaced(const FExport& Export) const
	{
		UObject* Outer = Export.Outer ? Exports(Export.Outer - 1).Existing : Package;
		if (!Outer)
			return nullptr; // a new outer holds nothing yet
		UObject* Existing = UObject::StaticFindObjectFast(nullptr, Outer, Export.Name);
		if (Existing && (Existing->GetClass() != Export.Class || (Existing->GetFlags() & RF_Destroyed)))
			Fail(TEXT("an object in the place of an export is destroyed or of another class"));
		return Existing;
	}

	// The properties of Class back to its defaults, before the file's values.
	static void ResetToDefaults(UObject* Object)
	{
		const BYTE* Defaults = Object->GetClass()->GetDefaults();
		for (const UStruct* Struct = Object->GetClass(); Struct; Struct = Struct->GetSuperStruct())
			for (const UProperty* Property : Struct->Properties)
			{
				BYTE* Value = (BYTE*)Object + Property->Offset;
				if (Property->Kind == CPT_Bool)
				{
					DWORD& Word = *(DWORD*)Value;
					Word = (Word & ~Property->BitMask) |
					       (*(const DWORD*)(Defaults + Property->Offset) & Property->BitMask);
				}
				else
					Property->CopyCompleteValue(Value, Defaults + Property->Offset);
			}
	}

	// Reads tagged properties of Struct into Value, or only checks them when Value is
	// null. Both passes take the same way through the same bytes, so only the check
	// can fail.
	void ReadProperties(FPackageReader& Reader, const UStruct* Struct, BYTE* Value, INT Depth)
	{
		if (Depth > INT(PackageMaxValueDepth))
			Fail(TEXT("values nest too deep"));
		for (;;)
		{
			const DWORD NameIndex = Reader.Dword();
			if (NameIndex == PackageEndOfProperties)
				return;
			if (NameIndex >= DWORD(Names.Num()))
				Fail(TEXT("a name is out of range"));
			const BYTE Kind = Reader.Byte();
			const DWORD Element = Reader.Dword();
			FPackageReader ValueReader = Reader.Split(Reader.Dword());
			const FName Name = EngineName(NameIndex, FNAME_Find);
			const UProperty* Property = Name.IsNone() ? nullptr : Struct->FindProperty(Name);
			// A property that the class does not declare, or declares otherwise, is one of
			// another version of it: its tag is passed over.
			if (!Property || Kind != Property->Kind || Element >= DWORD(Property->ArrayDim) ||
			        (Kind == CPT_Array && (ValueReader.AtEnd() || ValueReader.PeekByte() != Property->Inner->Kind)))
				continue;
			ReadValue(ValueReader, Property,
			        Value ? Value + Property->Offset + Element * Property->ElementSize : nullptr, Depth);
			if (!ValueReader.AtEnd())
				Fail(TEXT("a value does not fill its tag"));
		}
	}

	UObject* ReadReference(FPackageReader& Reader) const
	{
		const INT Reference = Reader.Int();
		if (Reference > 0 && DWORD(Reference) <= ExportTotal)
			return Exports.IsValidIndex(Reference - 1) ? Exports(Reference - 1).Object : nullptr;
		if (Reference < 0 && DWORD(-SQWORD(Reference)) <= DWORD(Imports.Num()))
			return Imports(-Reference - 1).Object;
		if (Reference != 0)
			Fail(TEXT("a reference is out of range"));
		return nullptr;
	}

	void ReadValue(FPackageReader& Reader, const UProperty* Property, BYTE* Value, INT Depth)
	{
		switch (Property->Kind)
		{
		case CPT_Byte:
		{
			const BYTE Read = Reader.Byte();
			if (Value)
				*Value = Read;
			return;
		}
		case CPT_Int:
		case CPT_Float:
		{
			const DWORD Read = Reader.Dword();
			if (Value)
				std::memcpy(Value, &Read, sizeof(Read));
			return;
		}
		case CPT_Bool:
		{
			const BYTE Read = Reader.Byte();
			if (Read > 1)
				Fail(TEXT("a bool is neither 0 nor 1"));
			if (Value)
			{
				DWORD& Word = *(DWORD*)Value;
				Word = Read ? (Word | Property->BitMask) : (Word & ~Property->BitMask);
			}
			return;
		}
		case CPT_Object:
		{
			UObject* Read = ReadReference(Reader);
			if (Value)
				*(UObject**)Value = Read;
			return;
		}
		case CPT_Name:
		{
			const FName Read = EngineName(ReadNameIndex(Reader), FNAME_Add);
			if (Value)
				*(FName*)Value = Read;
			return;
		}
		case CPT_String:
		{
			const DWORD Length = Reader.Dword();
			if (Length > Reader.Left() / 2)
				Fail(TEXT("a text is longer than the bytes left"));
			if (!Value)
			{
				Reader.Split(Length * 2);
				return;
			}
			TArray<TCHAR>& Text = ((FString*)Value)->GetCharArray();
			Text.Empty(Length ? Length + 1 : 0);
			if (Length)
			{
				Text.Add(Length + 1);
				Reader.Units(Length, Text.GetTypedData());
				Text(Length) = 0;
			}
			return;
		}
		case CPT_Array:
		{
			const UProperty* Inner = Property->Inner;
			if (Reader.Byte() != Inner->Kind)
				Fail(TEXT("the elements of an array are of another kind"));
			const DWORD Count = Reader.Count(MinValueBytes(Inner));
			if (SQWORD(Count) * Inner->ElementSize > INT_MAX)
				Fail(TEXT("an array is too large"));
			FArray* Array = (FArray*)Value;
			if (Array)
			{
				Property->DestroyValue(Value);
				Array->AddZeroed(Inner->ElementSize, INT(Count));
			}
			for (DWORD Index = 0; Index < Count; Index++)
				ReadValue(Reader, Inner, Array ? (BYTE*)Array->GetData() + Index * Inner->ElementSize : nullptr,
				        Depth + 1);
			return;
		}
		case CPT_Struct:
			ReadProperties(Reader, Property->Struct, Value, Depth + 1);
			return;
		}
	}

	const TCHAR* Filename;
	DWORD LoadFlags;
	UPackage* Package = nullptr;
	TArray<FFileName> Names;
	TArray<FImport> Imports;
	TArray<FExport> Exports;
	DWORD ExportTotal = 0; // exports of the file, read or not yet
};

// Null on success, else why the file cannot be read.
const char* ReadPackageFile(const TCHAR* Filename, TArray<BYTE>& Bytes)
{
	const std::string Path = appNativeFilePath(Filename);
	const int Descriptor = open(Path.c_str(), O_RDONLY | O_CLOEXEC);
	if (Descriptor < 0)
		return std::strerror(errno);
	const char* Reason = nullptr;
	struct stat Status;
	if (fstat(Descriptor, &Status) != 0)
		Reason = std::strerror(errno);
	else if (!S_ISREG(Status.st_mode))
		Reason = "it is not a file";
	else if (Status.st_size > INT_MAX)
		Reason = "it is too large";
	else
	{
		Bytes.Add(INT(Status.st_size));
		for (INT Done = 0; Done < Bytes.Num() && !Reason;)
		{
			const ssize_t Read = read(Descriptor, Bytes.GetTypedData() + Done, size_t(Bytes.Num() - Done));
			if (Read < 0 && errno == EINTR)
				continue;
			if (Read <= 0)
				Reason = Read < 0 ? std::strerror(errno) : "it grew shorter while it was read";
			else
				Done += INT(Read);
		}
	}
	close(Descriptor);
	return Reason;
}

// The package a file stands for: its name without folders or extension.
FString PackageNameOf(const TCHAR* Filename)
{
	const TCHAR* Start = Filename;
	for (const TCHAR* At = Filename; *At; At++)
		if (*At == '/' || *At == '\\')
			Start = At + 1;
	const TCHAR* Stop = Start + appStrlen(Start);
	for (const TCHAR* At = Stop; At > Start + 1;)
		if (*--At == '.')
		{
			Stop = At;
			break;
		}
	FString Name;
	TArray<TCHAR>& Text = Name.GetCharArray();
	if (Stop > Start)
	{
		Text.Add(INT(Stop - Start) + 1);
		std::memcpy(Text.GetTypedData(), Start, (Stop - Start) * sizeof(TCHAR));
		Text.Last() = 0;
	}
	return Name;
}
} // namespace

UPackage* UObject::LoadPackage(UPackage* InOuter, const TCHAR* Filename, DWORD LoadFlags)
{
	if (!Filename)
		Filename = TEXT("");
	const auto Warn = [&](const TCHAR* Reason)
	{
		if (!(LoadFlags & LOAD_NoWarn))
			GLog->Logf(TEXT("Failed to load %s: %s"), Filename, Reason);
		return nullptr;
	};
	const FString Name = PackageNameOf(Filename);
	if (!InOuter && !Name.Len())
		return Warn(TEXT("the file name names no package"));
	DropDeadLoaders();
	UPackage* Package = InOuter ? InOuter : (UPackage*)StaticFindObject(UPackage::StaticClass(), nullptr, *Name);
	if (Package && FindLoader(Package))
		return Package;

	TArray<BYTE> Bytes;
	if (const char* Reason = ReadPackageFile(Filename, Bytes))
		return Warn(*appFromUtf8(Reason));
	FPackageLoader Loader(Filename, LoadFlags);
	try
	{
		Loader.Read(Bytes, Package);
	}
	catch (const FPackageError& Error)
	{
		return Warn(Error.Reason);
	}
	// What may run out of memory is done before the first object is made.
	const FName PackageName = Package ? Package->GetFName() : FName(*Name, FNAME_Add);
	FLinkerLoad* Linker = new FLinkerLoad(Filename);
	Linker->ReserveExports(Loader.ExportCount());
	Package = Loader.Create(PackageName, Linker);
	GetObjLoaders().AddItem(Linker);
	return Package;
}
