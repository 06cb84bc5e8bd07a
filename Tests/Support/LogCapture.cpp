/*
 * Stands in for GLog while alive, keeping every line's text.
 */
#include "LogCapture.h"

LogCapture::LogCapture() : PreviousLog(GLog)
{
	GLog = this;
}

LogCapture::~LogCapture()
{
	GLog = PreviousLog;
}

void LogCapture::Serialize(const TCHAR* Text, EName Event)
{
	Lines.push_back(Text);
}
