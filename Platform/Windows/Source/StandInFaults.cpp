// The stand-in's fault switches, one countdown per operation, and its call record.
#include "StandInFaults.h"

#include <atomic>
#include <mutex>
#include <new>
#include <string>

#include "Display.h"

namespace
{
// A fault fires once: after Skip calls have passed it makes the next one fail, then disarms
// itself.
struct FaultSwitch
{
	std::atomic<bool> bArmed{false};
	std::atomic<UINT> Skip{0};
};

FaultSwitch Switches[FAULT_Count];
std::atomic<bool> bDurationOverridden{false};
std::atomic<ULONGLONG> OverriddenDuration{0};

std::mutex RecordLock;
bool bRecording = false;
std::string Record;
} // namespace

void StandInArmFault(EStandInFault Fault, UINT Skip)
{
	if (Fault >= FAULT_Count)
		return;
	// The count is stored before the switch is armed, so a thread that sees it armed also sees the
	// new count.
	Switches[Fault].Skip = Skip;
	Switches[Fault].bArmed = true;
}

void StandInClearFaults()
{
	for (FaultSwitch& Switch : Switches)
		Switch.bArmed = false;
	bDurationOverridden = false;
	ClearDisplayOverrides();
	std::lock_guard<std::mutex> Hold(RecordLock);
	bRecording = false;
	Record.clear();
}

BOOL StandInTakeFault(EStandInFault Fault)
{
	if (Fault >= FAULT_Count || !Switches[Fault].bArmed)
		return FALSE;
	FaultSwitch& Switch = Switches[Fault];
	// With a Skip of 2, the first two calls return FALSE, the third returns TRUE and disarms the
	// switch, and later ones return FALSE until it is armed again.
	if (Switch.Skip > 0)
	{
		Switch.Skip--;
		return FALSE;
	}
	Switch.bArmed = false;
	return TRUE;
}

void StandInOverrideDuration(ULONGLONG Duration)
{
	OverriddenDuration = Duration;
	bDurationOverridden = true;
}

BOOL StandInDurationOverride(ULONGLONG* Duration)
{
	// Without an override the caller's value is left untouched, so it can be filled in beforehand.
	if (!bDurationOverridden)
		return FALSE;
	*Duration = OverriddenDuration;
	return TRUE;
}

void StandInStartRecord()
{
	std::lock_guard<std::mutex> Hold(RecordLock);
	Record.clear();
	bRecording = true;
}

void StandInRecordCall(const char* Call)
{
	std::lock_guard<std::mutex> Hold(RecordLock);
	if (!bRecording)
		return;
	// A note that memory cannot hold is left out; the call it notes goes on.
	try
	{
		Record.append(Call).append(1, '\n');
	}
	catch (const std::bad_alloc&)
	{
	}
}

const char* StandInRecordedCalls()
{
	std::lock_guard<std::mutex> Hold(RecordLock);
	// This points into Record itself, so it holds only until the record is next started, extended
	// or cleared.
	return Record.c_str();
}
