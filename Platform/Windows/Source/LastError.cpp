/*
 * Keeps the last error code separately for each thread, so needs no lock.
 */
#include "Windows.h"

static thread_local DWORD LastError = ERROR_SUCCESS;

DWORD GetLastError()
{
	return LastError;
}

void SetLastError(DWORD ErrorCode)
{
	LastError = ErrorCode;
}
