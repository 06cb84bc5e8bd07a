// Arbitrary bytes as a package file, loaded the way LoadUnrealPackage loads one: no
// input may crash, hang, read outside the file or size anything from a count before
// its check. A file that loads gives a package whose loader lives until it is reset.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "LinkedModule.h"
#include "PackageFuzzObject.h"

namespace
{
// Takes the log lines of failed loads, which would only slow the run down.
class QuietLog : public FOutputDevice
{
public:
	void Serialize(const TCHAR* Text, EName Event) override {}
};

std::string GFolder;
std::string GFilePath;

void RemoveFolder()
{
	unlink(GFilePath.c_str());
	rmdir(GFolder.c_str());
}

void Check(bool bHolds)
{
	if (!bHolds)
		std::abort();
}

// Frees the package and everything in it, so that no input sees another's objects.
void FreePackage(UPackage* Package)
{
	std::vector<UObject*> Inside;
	for (UObject* Object : UObject::GObjObjects)
		if (Object && IsObjectIn(Object, Package))
			Inside.push_back(Object);
	for (auto It = Inside.rbegin(); It != Inside.rend(); ++It)
		delete *It;
	delete Package;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int* ArgCount, char*** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	UPackageFuzzObject::StaticClass()->GetDefaults();
	const char* Temp = getenv("TMPDIR");
	GFolder = std::string(Temp && *Temp ? Temp : "/tmp") + "/LoadPackageFuzz.XXXXXX";
	if (!mkdtemp(GFolder.data()))
		std::abort();
	GFilePath = GFolder + "/FuzzPackage.pkg";
	std::atexit(&RemoveFolder);
	return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	std::ofstream(GFilePath, std::ios::binary | std::ios::trunc).write((const char*)Data, std::streamsize(Size));
	static QuietLog Quiet;
	FOutputDevice* Log = GLog;
	GLog = &Quiet;
	UPackage* Package = UObject::LoadPackage(nullptr, *appFromUtf8(GFilePath.c_str()), LOAD_None);
	GLog = Log;
	if (!Package)
	{
		Check(!UObject::StaticFindObject(UPackage::StaticClass(), nullptr, TEXT("FuzzPackage")));
		return 0;
	}
	FLinkerLoad* Linker = FindLoader(Package);
	Check(Linker && Package->Linker == Linker);
	for (UObject* Object : UObject::GObjObjects)
		if (Object && IsObjectIn(Object, Package))
			Check(Object->Linker == Linker && Object->LinkerIndex >= 0);
	UObject::ResetLoaders(Package, 0, 1);
	Check(!FindLoader(Package) && !Package->Linker);
	FreePackage(Package);
	return 0;
}
