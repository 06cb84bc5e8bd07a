// Feeds arbitrary bytes, as the "modes" file of a connected display connector, to the display-mode
// list: the display's reader takes each resolution of the file once, DirectDraw reports it at its
// depths, and EnumerateDisplayModes keeps those of one depth 640 wide or more, sorted. Whatever the
// file holds, the list succeeds, each mode is a size the kernel can have, sorted, and no size
// comes twice.
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "DisplayModes.h"
#include "LinkedModule.h"
#include "StandInFaults.h"

static std::string GFolder;

extern "C" int LLVMFuzzerInitialize(int* ArgCount, char*** Args)
{
	if (!AttachLinkedModule())
		std::abort();
	GFolder = "/tmp/DisplayModes-" + std::to_string(getpid());
	const std::string Connector = GFolder + "/card0-HDMI-A-1";
	if (mkdir(GFolder.c_str(), 0700) != 0 || mkdir(Connector.c_str(), 0700) != 0)
		std::abort();
	FILE* Status = std::fopen((Connector + "/status").c_str(), "w");
	if (!Status || std::fputs("connected\n", Status) < 0 || std::fclose(Status) != 0)
		std::abort();
	StandInOverrideConnectorFolder(GFolder.c_str());
	// One reference for the whole run, so that each input does not map DirectDraw afresh.
	if (!LoadLibraryW(u"ddraw"))
		std::abort();
	std::atexit(
	        []
	        {
		        std::remove((GFolder + "/card0-HDMI-A-1/modes").c_str());
		        std::remove((GFolder + "/card0-HDMI-A-1/status").c_str());
		        rmdir((GFolder + "/card0-HDMI-A-1").c_str());
		        rmdir(GFolder.c_str());
	        });
	return 0;
}

static void Check(bool bHolds)
{
	if (!bHolds)
		std::abort();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* Data, size_t Size)
{
	FILE* File = std::fopen((GFolder + "/card0-HDMI-A-1/modes").c_str(), "wb");
	Check(File && std::fwrite(Data, 1, Size, File) == Size && std::fclose(File) == 0);

	TModuleVector<RECT> Modes;
	Check(EnumerateDisplayModes(Modes, 32));
	for (size_t Index = 0; Index < Modes.size(); Index++)
	{
		const RECT& Mode = Modes[Index];
		Check(Mode.left == 0 && Mode.top == 0 && Mode.right >= 640 && Mode.right <= 0xFFFF && Mode.bottom >= 1 &&
		        Mode.bottom <= 0xFFFF);
		if (Index > 0)
		{
			const RECT& Before = Modes[Index - 1];
			Check(Before.right < Mode.right || (Before.right == Mode.right && Before.bottom < Mode.bottom));
		}
	}
	return 0;
}
