// halvrin-conwrite DESCRIPTION OUTPUT: writes the conversation file that a
// readable description gives (see Tools/ConFileWriter/ConFileWriter.h).
#include <cstdio>
#include <fstream>

#include "ConFileWriter.h"

// Parses the whole description into memory before it opens the output, so a bad description leaves
// an existing output file untouched. Wrong usage returns 2, other failures 1.
int main(int ArgCount, char** Args)
{
	if (ArgCount != 3)
	{
		std::fprintf(stderr, "usage: halvrin-conwrite DESCRIPTION OUTPUT\n");
		return 2;
	}
	std::ifstream Description(Args[1]);
	if (!Description)
	{
		std::fprintf(stderr, "halvrin-conwrite: cannot open %s\n", Args[1]);
		return 1;
	}
	ConFileWriter Writer;
	std::string Error;
	if (!WriteDescription(Description, Writer, Error))
	{
		std::fprintf(stderr, "halvrin-conwrite: %s: %s\n", Args[1], Error.c_str());
		return 1;
	}
	std::ofstream Output(Args[2], std::ios::binary);
	Output.write((const char*)Writer.Image().data(), std::streamsize(Writer.Size()));
	// Flushing here brings out errors still hidden by buffering, and a failed open as well.
	if (!Output.flush())
	{
		std::fprintf(stderr, "halvrin-conwrite: cannot write %s\n", Args[2]);
		return 1;
	}
	return 0;
}
