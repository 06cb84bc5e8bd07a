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
	FAULT_Count
};

extern "C"
{
	void WINAPI StandInArmFault(EStandInFault Fault, UINT Skip);
	// Disarms every fault and ends the duration override.
	void WINAPI StandInClearFaults();
	// For the stand-in's own operations: TRUE when this call is the one to fail.
	BOOL WINAPI StandInTakeFault(EStandInFault Fault);

	// Makes every reader report this "Duration" (100-nanosecond units) in place of the one
	// its frame scan measured, until StandInClearFaults.
	void WINAPI StandInOverrideDuration(ULONGLONG Duration);
	// TRUE and the duration while an override holds.
	BOOL WINAPI StandInDurationOverride(ULONGLONG* Duration);
}
