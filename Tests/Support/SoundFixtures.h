// What the sound tests share: tone MP3s, WAV files made by hand, and reading the samples
// of a WAV image back to compare them with the tone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "ToneWriter.h"

typedef std::vector<uint8_t> SoundBytes;

// A canonical WAV file: a 16-byte format chunk, optionally a chunk of Between bytes
// before the data chunk, then Data bytes of samples.
SoundBytes MakeWavFile(
        uint16_t Channels, uint32_t SampleRate, uint16_t Bits, uint32_t DataBytes, uint32_t BetweenBytes = 0);

uint32_t ReadLittle32(const uint8_t* At);
uint16_t ReadLittle16(const uint8_t* At);

// One channel of the samples of a WAV image, as values from -1 to 1.
std::vector<double> ChannelSamples(const SoundBytes& Image, int Channel);

// The frequency of a tone from the zero crossings of its samples, after skipping the first
// and last tenth, where the decoder fades in and out.
double ToneFrequency(const std::vector<double>& Samples, uint32_t SampleRate);
// The root mean square of the samples between the same bounds.
double ToneLevel(const std::vector<double>& Samples);
