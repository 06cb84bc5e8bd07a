// Test controls of the Windows stand-in, which Windows itself does not have. A test arms
// the fault of one operation; the stand-in lets Skip further calls of that operation
// succeed, then fails the next one, once, answering as the real call does when it fails
// (a null handle or pointer, a negative HRESULT, an MMRESULT error). A few faults change
// an answer instead; their lines say which. Faults are process-wide: a test that arms one
// clears them all when it ends.
//
// What counts as a call: a reader's OpenStream makes one Seek and one Read on its stream
// (so the first Seek or Read after it is the second of each); a memory stream locks its
// block through GlobalLock on every Read and Write.
#pragma once

#include "StandInDisplay.h"
#include "windef.h"

enum EStandInFault : UINT
{
	FAULT_GlobalAlloc,
	FAULT_GlobalLock,
	FAULT_CoInitialize,
	FAULT_CreateStreamOnHGlobal,
	FAULT_StreamSeek, // IStream::Seek of a memory stream
	FAULT_StreamRead, // IStream::Read of a memory stream
	FAULT_WMCreateSyncReader,
	FAULT_WMOpenStream,
	FAULT_WMQueryHeaderInfo, // a reader's QueryInterface for IWMHeaderInfo
	FAULT_WMQueryProfile,    // a reader's QueryInterface for IWMProfile
	FAULT_WMQueryMediaProps, // a stream configuration's QueryInterface for IWMMediaProps
	FAULT_WMGetAttributeByName,
	FAULT_WMGetStream,
	FAULT_WMGetMediaType,
	FAULT_WMStreamIsVideo, // answer: the stream configuration GetStream gives is a video stream
	FAULT_AcmMetrics,
	FAULT_AcmStreamOpen,
	FAULT_AcmStreamSize,
	FAULT_AcmStreamSizeZero, // answer: the size query succeeds with 0 bytes
	FAULT_AcmStreamPrepareHeader,
	FAULT_AcmStreamConvert,
	FAULT_LoadLibrary, // LoadLibraryW finds no library
	FAULT_DirectDrawCreate,
	FAULT_DirectDrawQueryInterface, // a DirectDraw object's QueryInterface for IDirectDraw2
	FAULT_DirectDrawEnumDisplayModes,
	FAULT_Count
};

extern "C"
{
	void WINAPI StandInArmFault(EStandInFault Fault, UINT Skip);
	// Disarms every fault, ends the duration and display overrides and stops the call record.
	void WINAPI StandInClearFaults();
	// For the stand-in's own operations: TRUE when this call is the one to fail.
	BOOL WINAPI StandInTakeFault(EStandInFault Fault);

	// Makes every reader report this "Duration" (100-nanosecond units) in place of the one
	// its frame scan measured, until StandInClearFaults.
	void WINAPI StandInOverrideDuration(ULONGLONG Duration);
	// TRUE and the duration while an override holds.
	BOOL WINAPI StandInDurationOverride(ULONGLONG* Duration);

	// Makes the display that DirectDraw reports (StandInDisplay.h) have exactly these modes, in
	// this order, repeats included, in place of the kernel's, until StandInClearFaults; Count 0
	// is a display without modes. A test shows with it what a caller makes of any list a
	// display driver may hand back.
	void WINAPI StandInOverrideDisplayModes(const StandInDisplayMode* Modes, UINT Count);
	// Reads the display's connectors from Folder, laid out as /sys/class/drm is, in place of
	// /sys/class/drm, until StandInClearFaults.
	void WINAPI StandInOverrideConnectorFolder(const char* Folder);

	// The call record, for tests of the order in which a caller takes and lets go of things.
	// From StandInStartRecord on, LoadLibraryW and FreeLibrary note themselves with the name
	// they were given or the module's file name ("LoadLibraryW ddraw", "FreeLibrary
	// libddraw.so"), and DirectDraw notes each of its calls ("DirectDrawCreate",
	// "IDirectDraw::QueryInterface IDirectDraw2", "IDirectDraw2::EnumDisplayModes") and each
	// Release with the references it leaves ("IDirectDraw2::Release 0").
	void WINAPI StandInStartRecord();
	// For the stand-in's own operations: notes Call while the record is on.
	void WINAPI StandInRecordCall(const char* Call);
	// The calls noted since StandInStartRecord, each ended by a newline; good until the next
	// call of a record function.
	const char* WINAPI StandInRecordedCalls();
}
