// The display's modes: read from the kernel's display connectors, or what a test puts in their
// place.
#include "Display.h"
#include "StandInDisplay.h"
#include "StandInFaults.h"

#include <dirent.h>

#include <algorithm>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

namespace
{
const char KernelConnectorFolder[] = "/sys/class/drm";
// The kernel writes a connector's attributes within one page; a longer file is none of them.
const size_t MaxAttributeBytes = 64 * 1024;
// The kernel keeps a mode's sides in 16 bits.
const DWORD MaxModeSide = 0xFFFF;
const DWORD ModeDepths[] = {8, 16, 32};

struct Resolution
{
	DWORD Width;
	DWORD Height;
	bool operator==(const Resolution& Other) const { return Width == Other.Width && Height == Other.Height; }
};

std::mutex DisplayLock;
bool bModesOverridden = false;
std::vector<StandInDisplayMode> OverriddenModes;
std::string ConnectorFolder = KernelConnectorFolder;

// The whole file, when it opens and is no longer than an attribute can be.
bool ReadAttribute(const std::string& Path, std::string& Text)
{
	std::ifstream File(Path, std::ios::binary);
	if (!File)
		return false;
	Text.assign(MaxAttributeBytes + 1, '\0');
	File.read(&Text[0], std::streamsize(Text.size()));
	Text.resize(size_t(File.gcount()));
	return Text.size() <= MaxAttributeBytes;
}

// A side of 1 to MaxModeSide in decimal at Text[Pos], Pos left after it; false for anything else.
bool ReadSide(const std::string& Text, size_t& Pos, DWORD& Side)
{
	const size_t Start = Pos;
	Side = 0;
	while (Pos < Text.size() && Text[Pos] >= '0' && Text[Pos] <= '9')
	{
		Side = Side * 10 + DWORD(Text[Pos] - '0');
		if (Side > MaxModeSide)
			return false;
		Pos++;
	}
	return Pos > Start && Side > 0;
}

// The resolutions of a "modes" file, each once, in the file's order. A line that does not begin
// with WIDTHxHEIGHT is skipped.
std::vector<Resolution> ParseModes(const std::string& Text)
{
	std::vector<Resolution> Found;
	size_t LineStart = 0;
	while (LineStart < Text.size())
	{
		size_t LineEnd = Text.find('\n', LineStart);
		if (LineEnd == std::string::npos)
			LineEnd = Text.size();
		const std::string Line = Text.substr(LineStart, LineEnd - LineStart);
		LineStart = LineEnd + 1;
		size_t Pos = 0;
		Resolution Mode;
		if (!ReadSide(Line, Pos, Mode.Width) || Pos >= Line.size() || Line[Pos++] != 'x' ||
		        !ReadSide(Line, Pos, Mode.Height))
			continue;
		if (std::find(Found.begin(), Found.end(), Mode) == Found.end())
			Found.push_back(Mode);
	}
	return Found;
}

std::string Trimmed(std::string Text)
{
	while (!Text.empty() && (Text.back() == '\n' || Text.back() == ' ' || Text.back() == '\t'))
		Text.pop_back();
	return Text;
}

// The resolutions of the first connected connector under Folder.
std::vector<Resolution> ReadConnectorModes(const std::string& Folder)
{
	std::vector<std::string> Names;
	if (DIR* Directory = opendir(Folder.c_str()))
	{
		while (const dirent* Entry = readdir(Directory))
			if (Entry->d_name[0] != '.')
				Names.push_back(Entry->d_name);
		closedir(Directory);
	}
	std::sort(Names.begin(), Names.end());
	for (const std::string& Name : Names)
	{
		std::string Status, Modes;
		if (!ReadAttribute(Folder + "/" + Name + "/status", Status) || Trimmed(Status) != "connected")
			continue;
		if (!ReadAttribute(Folder + "/" + Name + "/modes", Modes))
			return {};
		return ParseModes(Modes);
	}
	return {};
}

std::vector<StandInDisplayMode> CurrentModes()
{
	std::lock_guard<std::mutex> Hold(DisplayLock);
	if (bModesOverridden)
		return OverriddenModes;
	std::vector<StandInDisplayMode> Modes;
	for (const Resolution& Each : ReadConnectorModes(ConnectorFolder))
		for (DWORD Depth : ModeDepths)
			Modes.push_back({Each.Width, Each.Height, Depth});
	return Modes;
}
} // namespace

UINT StandInGetDisplayModes(StandInDisplayMode* Modes, UINT Capacity)
{
	const std::vector<StandInDisplayMode> Current = CurrentModes();
	std::copy_n(Current.begin(), std::min<size_t>(Capacity, Current.size()), Modes);
	return UINT(Current.size());
}

void StandInOverrideDisplayModes(const StandInDisplayMode* Modes, UINT Count)
{
	std::lock_guard<std::mutex> Hold(DisplayLock);
	OverriddenModes.assign(Modes, Modes + Count);
	bModesOverridden = true;
}

void StandInOverrideConnectorFolder(const char* Folder)
{
	std::lock_guard<std::mutex> Hold(DisplayLock);
	ConnectorFolder = Folder ? Folder : KernelConnectorFolder;
}

void ClearDisplayOverrides()
{
	std::lock_guard<std::mutex> Hold(DisplayLock);
	bModesOverridden = false;
	OverriddenModes.clear();
	ConnectorFolder = KernelConnectorFolder;
}
