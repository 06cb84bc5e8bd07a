// SavePackage: a package's objects into a package file (UnLinker.h).
#include "Core.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The file's bytes as they are built, little-endian whatever the machine.
class FPackageWriter
{
public:
	void Byte(BYTE Value) { Bytes.AddItem(Value); }
	void Word(WORD Value)
	{
		Byte(BYTE(Value));
		Byte(BYTE(Value >> 8));
	}
	void Dword(DWORD Value)
	{
		const INT At = Bytes.Add(4);
		BYTE* Out = &Bytes(At);
		Out[0] = BYTE(Value);
		Out[1] = BYTE(Value >> 8);
		Out[2] = BYTE(Value >> 16);
		Out[3] = BYTE(Value >> 24);
	}
	void Int(INT Value) { Dword(DWORD(Value)); }
	void Units(const TCHAR* Text, INT Count)
	{
		for (INT Index = 0; Index < Count; Index++)
			Word(WORD(Text[Index]));
	}
	void Append(const BYTE* Data, INT Count)
	{
		if (Count > 0)
			std::memcpy(&Bytes(Bytes.Add(Count)), Data, Count);
	}
	INT Tell() const { return Bytes.Num(); }
	void PatchDword(INT At, DWORD Value)
	{
		for (INT Shift = 0; Shift < 32; Shift += 8)
			Bytes(At++) = BYTE(Value >> Shift);
	}
	const BYTE* GetData() const { return Bytes.GetTypedData(); }

private:
	TArray<BYTE> Bytes;
};

// Objects that a package file never holds: code and classes, what is destroyed, and
// what lives for one process only.
bool IsKeptOutOfFiles(const UObject* Object)
{
	return (Object->GetFlags() & (RF_Transient | RF_Destroyed)) || (Object->GetClass()->ClassFlags & CLASS_Transient) ||
	       Object->IsA(UStruct::StaticClass());
}

// Objects outside the package that a file may refer to by name: native objects,
// which every process has, and objects of packages that other files hold.
bool CanBeImported(const UObject* Object)
{
	if (Object->GetFlags() & RF_Destroyed)
		return false;
	if (Object->GetFlags() & RF_Native)
		return true;
	for (const UObject* Within = Object; Within; Within = Within->GetOuter())
		if ((Within->GetFlags() & RF_Transient) || (Within->GetClass()->ClassFlags & CLASS_Transient))
			return false;
	return true;
}

struct FExportEntry
{
	UObject* Object;
	INT DataStart; // in the saver's data
	INT DataSize;
};

struct FImportEntry
{
	UObject* Object;
	INT Outer; // a reference to an earlier import, or 0
};

class FPackageSaver
{
public:
	explicit FPackageSaver(UObject* InPackage) : Package(InPackage)
	{
		References.AddZeroed(UObject::GObjObjects.Num());
		FileNames.AddZeroed(FName::Names.Num());
	}

	// The reference with which the file names Object; 0 for an object it cannot hold.
	INT Reference(UObject* Object)
	{
		if (!Object || !UObject::GObjObjects.IsValidIndex(Object->GetIndex()) ||
		        UObject::GObjObjects(Object->GetIndex()) != Object || !References.IsValidIndex(Object->GetIndex()))
			return 0;
		INT& Known = References(Object->GetIndex());
		if (Known == 0)
			Known = Classify(Object);
		return Known == NoReference ? 0 : Known;
	}

	// Writes the data of every export, those that the data reach included.
	void WriteExports()
	{
		for (INT Index = 0; Index < Exports.Num(); Index++)
		{
			UObject* Object = Exports(Index).Object;
			UClass* Class = Object->GetClass();
			const INT Start = Data.Tell();
			WriteProperties(Class, (const BYTE*)Object, Class->GetDefaults());
			// Exports may grow while the data are written, so the entry is found again.
			Exports(Index).DataStart = Start;
			Exports(Index).DataSize = Data.Tell() - Start;
		}
	}

	void WriteFile(FPackageWriter& File)
	{
		File.Dword(PackageFileTag);
		File.Dword(PackageFileVersion);
		const INT SizeAt = File.Tell();
		File.Dword(0);
		// The tables name what they use before they are written.
		for (const FImportEntry& Import : Imports)
		{
			Name(Import.Object->GetClass()->GetOuter()->GetFName());
			Name(Import.Object->GetClass()->GetFName());
			Name(Import.Object->GetFName());
		}
		for (const FExportEntry& Export : Exports)
			Name(Export.Object->GetFName());
		File.Dword(DWORD(NameList.Num()));
		for (FName Entry : NameList)
		{
			const TCHAR* Text = *Entry;
			const INT Length = appStrlen(Text); // shorter than NAME_SIZE
			File.Word(WORD(Length));
			File.Units(Text, Length);
		}
		File.Dword(DWORD(Imports.Num()));
		for (const FImportEntry& Import : Imports)
		{
			File.Dword(Name(Import.Object->GetClass()->GetOuter()->GetFName()));
			File.Dword(Name(Import.Object->GetClass()->GetFName()));
			File.Int(Import.Outer);
			File.Dword(Name(Import.Object->GetFName()));
		}
		File.Dword(DWORD(Exports.Num()));
		for (const FExportEntry& Export : Exports)
		{
			UObject* Object = Export.Object;
			File.Int(References(Object->GetClass()->GetIndex()));
			File.Int(Object->GetOuter() == Package ? 0 : References(Object->GetOuter()->GetIndex()));
			File.Dword(Name(Object->GetFName()));
			File.Dword(Object->GetFlags() & PackageSavedObjectFlags);
			File.Dword(DWORD(Export.DataSize));
			File.Append(Data.GetData() + Export.DataStart, Export.DataSize);
		}
		File.PatchDword(SizeAt, DWORD(File.Tell()));
	}

	INT ExportCount() const { return Exports.Num(); }

private:
	// The value of References for an object the file cannot hold.
	static const INT NoReference = INT_MIN;

	INT Classify(UObject* Object)
	{
		if (IsObjectIn(Object, Package))
		{
			if (IsKeptOutOfFiles(Object))
				return NoReference;
			// The outers come first, so that the loader makes them before what they hold.
			if (Object->GetOuter() != Package && Reference(Object->GetOuter()) <= 0)
				return NoReference;
			if (Reference(Object->GetClass()) >= 0)
				return NoReference;
			Exports.AddItem(FExportEntry{Object, 0, 0});
			return Exports.Num();
		}
		if (Object == Package || !CanBeImported(Object))
			return NoReference;
		INT Outer = 0;
		if (Object->GetOuter() && (Outer = Reference(Object->GetOuter())) >= 0)
			return NoReference;
		// The class of an import is named, not imported, and its package is its outer.
		if (!Object->GetClass()->GetOuter())
			return NoReference;
		Imports.AddItem(FImportEntry{Object, Outer});
		return -Imports.Num();
	}

	DWORD Name(FName Entry)
	{
		INT& Known = FileNames(Entry.GetIndex());
		if (Known == 0)
			Known = NameList.AddItem(Entry) + 1;
		return DWORD(Known - 1);
	}

	// Whether a value of Property equals another: one element, bools by their bit.
	static bool IsIdentical(const UProperty* Property, const BYTE* A, const BYTE* B)
	{
		switch (Property->Kind)
		{
		case CPT_Bool:
			return ((*(const DWORD*)A ^ *(const DWORD*)B) & Property->BitMask) == 0;
		case CPT_String:
		{
			const FString& First = *(const FString*)A;
			const FString& Second = *(const FString*)B;
			return First.Len() == Second.Len() && std::memcmp(*First, *Second, First.Len() * sizeof(TCHAR)) == 0;
		}
		case CPT_Array:
		{
			const FArray& First = *(const FArray*)A;
			const FArray& Second = *(const FArray*)B;
			if (First.Num() != Second.Num())
				return false;
			for (INT Index = 0; Index < First.Num(); Index++)
				if (!IsIdentical(Property->Inner, (const BYTE*)First.GetData() + Index * Property->Inner->ElementSize,
				            (const BYTE*)Second.GetData() + Index * Property->Inner->ElementSize))
					return false;
			return true;
		}
		case CPT_Struct:
			for (const UStruct* Struct = Property->Struct; Struct; Struct = Struct->GetSuperStruct())
				for (const UProperty* Member : Struct->Properties)
					for (INT Element = 0; Element < Member->ArrayDim; Element++)
					{
						const INT At = Member->Offset + Element * Member->ElementSize;
						if (!IsIdentical(Member, A + At, B + At))
							return false;
					}
			return true;
		case CPT_Byte:
		case CPT_Int:
		case CPT_Float:
		case CPT_Object:
		case CPT_Name:
			return std::memcmp(A, B, Property->ElementSize) == 0;
		}
		return false;
	}

	// The tagged properties of a value of Struct, those equal to Defaults left out.
	void WriteProperties(const UStruct* Struct, const BYTE* Value, const BYTE* Defaults)
	{
		WriteTags(Struct, Value, Defaults);
		Data.Dword(PackageEndOfProperties);
	}

	// A super's properties come before its subclass's, as they lie in memory.
	void WriteTags(const UStruct* Struct, const BYTE* Value, const BYTE* Defaults)
	{
		if (const UStruct* Super = Struct->GetSuperStruct())
			WriteTags(Super, Value, Defaults);
		for (const UProperty* Property : Struct->Properties)
			for (INT Element = 0; Element < Property->ArrayDim; Element++)
			{
				const INT At = Property->Offset + Element * Property->ElementSize;
				if (Defaults && IsIdentical(Property, Value + At, Defaults + At))
					continue;
				Data.Dword(Name(Property->Name));
				Data.Byte(BYTE(Property->Kind));
				Data.Dword(DWORD(Element));
				const INT SizeAt = Data.Tell();
				Data.Dword(0);
				WriteValue(Property, Value + At, Defaults ? Defaults + At : nullptr);
				Data.PatchDword(SizeAt, DWORD(Data.Tell() - SizeAt - 4));
			}
	}

	void WriteValue(const UProperty* Property, const BYTE* Value, const BYTE* Default)
	{
		switch (Property->Kind)
		{
		case CPT_Byte:
			Data.Byte(*Value);
			return;
		case CPT_Int:
		case CPT_Float:
			Data.Dword(*(const DWORD*)Value);
			return;
		case CPT_Bool:
			Data.Byte((*(const DWORD*)Value & Property->BitMask) ? 1 : 0);
			return;
		case CPT_Object:
			Data.Int(Reference(*(UObject* const*)Value));
			return;
		case CPT_Name:
			Data.Dword(Name(*(const FName*)Value));
			return;
		case CPT_String:
		{
			const FString& Text = *(const FString*)Value;
			Data.Dword(DWORD(Text.Len()));
			Data.Units(*Text, Text.Len());
			return;
		}
		case CPT_Array:
		{
			const FArray& Array = *(const FArray*)Value;
			const UProperty* Inner = Property->Inner;
			Data.Byte(BYTE(Inner->Kind));
			Data.Dword(DWORD(Array.Num()));
			for (INT Index = 0; Index < Array.Num(); Index++)
				WriteValue(Inner, (const BYTE*)Array.GetData() + Index * Inner->ElementSize, nullptr);
			return;
		}
		case CPT_Struct:
			WriteProperties(Property->Struct, Value, Default);
			return;
		}
	}

	UObject* Package;
	TArray<INT> References; // by object slot: 0 not yet seen, else the reference or NoReference
	TArray<INT> FileNames;  // by engine name index: 0 not yet named, else the file's index + 1
	TArray<FName> NameList;
	TArray<FExportEntry> Exports;
	TArray<FImportEntry> Imports;
	FPackageWriter Data;
};
} // namespace

// A new file beside the package file that takes its place only once it is whole, so
// that a save that fails part-way leaves the old file as it was.
class FReplacingFile
{
public:
	explicit FReplacingFile(std::string InTarget) : Target(static_cast<std::string&&>(InTarget)) {}
	FReplacingFile(const FReplacingFile&) = delete;
	FReplacingFile& operator=(const FReplacingFile&) = delete;
	~FReplacingFile()
	{
		if (Descriptor >= 0)
			close(Descriptor);
		if (!Temp.empty())
			unlink(Temp.c_str());
	}

	// Null on success, else why the file could not be written.
	const char* Write(const BYTE* Bytes, INT Count)
	{
		for (INT Attempt = 0; Attempt < 100 && Descriptor < 0; Attempt++)
		{
			std::string Name = Target + ".save-" + std::to_string(getpid()) + "-" + std::to_string(Attempt);
			Descriptor = open(Name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
			if (Descriptor >= 0)
				Temp = static_cast<std::string&&>(Name);
			else if (errno != EEXIST)
				return std::strerror(errno);
		}
		if (Descriptor < 0)
			return "no temporary file name is free";
		for (INT Written = 0; Written < Count;)
		{
			const ssize_t Done = write(Descriptor, Bytes + Written, size_t(Count - Written));
			if (Done < 0 && errno == EINTR)
				continue;
			if (Done <= 0)
				return Done < 0 ? std::strerror(errno) : "nothing was written";
			Written += INT(Done);
		}
		// The bytes reach the disk before the name does, so that a crash leaves one
		// whole file or the other.
		if (fsync(Descriptor) != 0)
			return std::strerror(errno);
		const int Closed = close(Descriptor);
		Descriptor = -1;
		if (Closed != 0)
			return std::strerror(errno);
		if (rename(Temp.c_str(), Target.c_str()) != 0)
			return std::strerror(errno);
		Temp.clear();
		return nullptr;
	}

private:
	std::string Target;
	std::string Temp;
	int Descriptor = -1;
};

UBOOL UObject::SavePackage(UObject* InOuter, UObject* Base, DWORD TopLevelFlags, const TCHAR* Filename,
        FOutputDevice* Error, FLinkerLoad* Conform)
{
	if (!Filename)
		Filename = TEXT("");
	if (!InOuter)
	{
		Error->Logf(TEXT("Can't save %s: there is no package to save"), Filename);
		return 0;
	}
	FPackageSaver Saver(InOuter);
	if (Base && (!IsObjectIn(Base, InOuter) || Saver.Reference(Base) <= 0))
	{
		Error->Logf(TEXT("Can't save %s: %s is not an object that %s can hold"), Filename, *Base->GetPathName(),
		        InOuter->GetName());
		return 0;
	}
	if (TopLevelFlags)
		for (UObject* Object : GObjObjects)
			if (Object && (Object->GetFlags() & TopLevelFlags) && IsObjectIn(Object, InOuter))
				Saver.Reference(Object);
	Saver.WriteExports();
	FPackageWriter File;
	Saver.WriteFile(File);
	FReplacingFile Output(appNativeFilePath(Filename));
	if (const char* Reason = Output.Write(File.GetData(), File.Tell()))
	{
		Error->Logf(TEXT("Can't save %s: %s"), Filename, *appFromUtf8(Reason));
		return 0;
	}
	return 1;
}
