// Makes MP3 files of a pure tone with libmp3lame, for tests, benchmarks and fuzz seeds:
// what the decoder gives back can then be checked against the tone, not against bytes.
#pragma once

#include <cstdint>
#include <vector>

struct ToneSpec
{
	int SampleRate = 44100;
	int Channels = 1;
	double Seconds = 1.0;
	double Frequency = 440.0; // Hz; the right channel of a stereo tone is an octave up
	double Amplitude = 0.5;   // of full scale
	bool bVariableBitRate = false;
	int BitRate = 128; // kbit/s of a constant bit rate
};

// The whole MP3 file: frames led by the encoder's info frame (delay and padding for
// gapless decoding). Empty when the encoder refuses the settings.
std::vector<uint8_t> EncodeToneMp3(const ToneSpec& Spec);
