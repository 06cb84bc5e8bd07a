// Collects the engine log lines written while it is alive, in place of GLog.
#pragma once

#include <string>
#include <vector>

#include "Core.h"

class LogCapture : public FOutputDevice
{
public:
	LogCapture();
	~LogCapture() override;
	void Serialize(const TCHAR* Text, EName Event) override;

	// The device that was GLog before this one.
	FOutputDevice* Previous() const { return PreviousLog; }

	std::vector<std::u16string> Lines;

private:
	FOutputDevice* PreviousLog;
};
