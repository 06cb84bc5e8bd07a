// Feeds arbitrary bytes, as a file, to LoadBitmapFromFile, which hands them to whichever GDI+
// decoder their first bytes name: JPEG, PNG, GIF or BMP. A load that succeeds must leave a whole
// 32-bit holder of a size GDI+ allows; one that fails must leave the holder as it was.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "ImageHelpers.h"
#include "LinkedModule.h"

static std::u16string GPath;
static std::string GNativePath;

extern "C" int LLVMFuzzerInitialize(int* ArgCount, char*** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	GNativePath = "/tmp/LoadBitmapFromFile-" + std::to_string(getpid()) + ".img";
	GPath.assign(GNativePath.begin(), GNativePath.end());
	std::atexit([] { std::remove(GNativePath.c_str()); });
	return 0;
}

static void Check(bool bHolds)
{
	if (!bHolds)
		std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FILE* File = std::fopen(GNativePath.c_str(), "wb");
	Check(File && std::fwrite(Data, 1, Size, File) == Size && std::fclose(File) == 0);

	BitmapHolder Holder(1, 1, 32);
	Holder.pixels[0] = 0x5A;
	if (LoadBitmapFromFile(GPath.c_str(), Holder) != Gdiplus::Ok)
	{
		Check(Holder.GetWidth() == 1 && Holder.GetHeight() == 1 && Holder.pixels.size() == 4 &&
		        Holder.pixels[0] == 0x5A);
		return 0;
	}
	const BITMAPINFOHEADER& Header = Holder.GetInfo()->bmiHeader;
	Check(Header.biBitCount == 32 && Header.biPlanes == 1 && Holder.info.size() == 40);
	Check(Holder.GetWidth() >= 1 && Holder.GetHeight() >= 1);
	Check(Holder.pixels.size() == size_t(Holder.GetWidth()) * size_t(Holder.GetHeight()) * 4);
	return 0;
}
