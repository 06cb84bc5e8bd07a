// Writes the seed pictures of the LoadBitmapFromFile target into the folder it is given: a small
// picture in every format and variant the test-picture writers make.
#include <cstdio>
#include <string>

#include "TestPictures.h"

int main(int ArgCount, char** Args)
{
	if (ArgCount != 2)
	{
		std::fprintf(stderr, "usage: %s FOLDER\n", Args[0]);
		return 2;
	}
	const std::string Folder = Args[1];
	TestPicture Few = MakeSolid(5, 3, 0xFF112233);
	Few.Pixels[4] = 0x80405060;
	Few.Pixels[7] = 0x00000000;
	const TestPicture Gradient = MakeGradient(16, 8);
	const bool bWritten =
	        WritePngFile(Folder + "/rgba.png", Few, true) && WritePngFile(Folder + "/rgb.png", Gradient, false) &&
	        WriteGifFile(Folder + "/clear.gif", Few) && WriteBmpFile(Folder + "/alpha.bmp", Few, true) &&
	        WriteBmpFile(Folder + "/rgb.bmp", Gradient, false) && WriteJpegFile(Folder + "/gradient.jpg", Gradient, 75);
	return bWritten ? 0 : 1;
}
