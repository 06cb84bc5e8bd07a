#include "LogCapture.h"

LogCapture::LogCapture() : Previous(GLog)
{
	GLog = this;
}

LogCapture::~LogCapture()
{
	GLog = Previous;
}

void LogCapture::Serialize(const TCHAR* Text, EName Event)
{
	Lines.push_back(Text);
}
