// halvrin-tonewrite: writes a tone MP3 file.
//
//     halvrin-tonewrite OUTPUT [--rate HZ] [--stereo] [--seconds S] [--frequency HZ] [--vbr] [--bitrate KBPS]
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "ToneWriter.h"

// Turns the options into a ToneSpec, encodes the whole MP3 in memory and then writes it out. The
// output is opened only after encoding succeeds, so refused settings do not truncate an existing
// file. Bad usage returns 2, a failed encode or write 1.
int main(int ArgCount, char** Args)
{
	if (ArgCount < 2)
	{
		std::fprintf(stderr,
		        "usage: %s OUTPUT [--rate HZ] [--stereo] [--seconds S] [--frequency HZ] [--vbr] "
		        "[--bitrate KBPS]\n",
		        Args[0]);
		return 2;
	}
	ToneSpec Spec;
	for (int Index = 2; Index < ArgCount; Index++)
	{
		const char* Option = Args[Index];
		// Null for the last argument, so an option that lacks its value ends up as an unknown
		// option. In the tests below, ++Index comes last and so consumes the value only when the
		// name matched.
		const char* Value = Index + 1 < ArgCount ? Args[Index + 1] : nullptr;
		if (!std::strcmp(Option, "--stereo"))
			Spec.Channels = 2;
		else if (!std::strcmp(Option, "--vbr"))
			Spec.bVariableBitRate = true;
		else if (Value && !std::strcmp(Option, "--rate") && ++Index)
			Spec.SampleRate = std::atoi(Value);
		else if (Value && !std::strcmp(Option, "--seconds") && ++Index)
			Spec.Seconds = std::atof(Value);
		else if (Value && !std::strcmp(Option, "--frequency") && ++Index)
			Spec.Frequency = std::atof(Value);
		else if (Value && !std::strcmp(Option, "--bitrate") && ++Index)
			Spec.BitRate = std::atoi(Value);
		else
		{
			std::fprintf(stderr, "unknown option %s\n", Option);
			return 2;
		}
	}
	std::vector<uint8_t> Mp3 = EncodeToneMp3(Spec);
	if (Mp3.empty())
	{
		std::fprintf(stderr, "the encoder refused these settings\n");
		return 1;
	}
	FILE* Out = std::fopen(Args[1], "wb");
	// fclose is part of the check because buffered data may fail to reach the disk only then.
	if (!Out || std::fwrite(Mp3.data(), 1, Mp3.size(), Out) != Mp3.size() || std::fclose(Out) != 0)
	{
		std::fprintf(stderr, "cannot write %s\n", Args[1]);
		return 1;
	}
	return 0;
}
