/*
 * Builds WAV images byte by byte and measures the samples of such images. The writers put every
 * number low byte first, whatever the machine's order. ChannelSamples turns one channel into
 * values around zero, which ToneFrequency and ToneLevel then measure over the middle of the sound.
 */
#include "SoundFixtures.h"

#include <cmath>
#include <cstring>

static void Put32(SoundBytes& Bytes, uint32_t Value)
{
	for (int Shift = 0; Shift < 32; Shift += 8)
		Bytes.push_back(uint8_t(Value >> Shift));
}

static void Put16(SoundBytes& Bytes, uint16_t Value)
{
	Bytes.push_back(uint8_t(Value));
	Bytes.push_back(uint8_t(Value >> 8));
}

static void PutId(SoundBytes& Bytes, const char* Id)
{
	Bytes.insert(Bytes.end(), Id, Id + 4);
}

SoundBytes MakeWavFile(uint16_t Channels, uint32_t SampleRate, uint16_t Bits, uint32_t DataBytes, uint32_t BetweenBytes)
{
	SoundBytes Bytes;
	// Counts what follows the size field: "WAVE", the format chunk with its header, the optional
	// chunk and the data chunk. With 100 data bytes and nothing between, 4 + 24 + 8 + 100 = 136.
	const uint32_t Chunks = 4 + 24 + (BetweenBytes ? 8 + BetweenBytes : 0) + 8 + DataBytes;
	PutId(Bytes, "RIFF");
	Put32(Bytes, Chunks);
	PutId(Bytes, "WAVE");
	PutId(Bytes, "fmt ");
	Put32(Bytes, 16);
	Put16(Bytes, 1);
	Put16(Bytes, Channels);
	Put32(Bytes, SampleRate);
	Put32(Bytes, SampleRate * Channels * Bits / 8);
	Put16(Bytes, uint16_t(Channels * Bits / 8));
	Put16(Bytes, Bits);
	if (BetweenBytes)
	{
		PutId(Bytes, "LIST");
		Put32(Bytes, BetweenBytes);
		Bytes.resize(Bytes.size() + BetweenBytes, 0x20);
	}
	PutId(Bytes, "data");
	Put32(Bytes, DataBytes);
	for (uint32_t Index = 0; Index < DataBytes; Index++)
		Bytes.push_back(uint8_t(Index * 7));
	return Bytes;
}

uint32_t ReadLittle32(const uint8_t* At)
{
	return uint32_t(At[0]) | uint32_t(At[1]) << 8 | uint32_t(At[2]) << 16 | uint32_t(At[3]) << 24;
}

uint16_t ReadLittle16(const uint8_t* At)
{
	return uint16_t(At[0] | At[1] << 8);
}

std::vector<double> ChannelSamples(const SoundBytes& Image, int Channel)
{
	const uint16_t Channels = ReadLittle16(&Image[22]);
	const uint16_t Bits = ReadLittle16(&Image[34]);
	// These fixed offsets fit an 18-byte format chunk directly followed by the data chunk: 12 + 8
	// + 18 + 4 = 42.
	const uint32_t DataBytes = ReadLittle32(&Image[42]);
	const uint32_t Frame = Channels * Bits / 8;
	std::vector<double> Samples;
	// 8-bit samples are unsigned around 128, so 192 gives 0.5; 16-bit ones are signed.
	for (uint32_t At = 46 + Channel * Bits / 8; At + Bits / 8 <= 46 + DataBytes; At += Frame)
		Samples.push_back(Bits == 8 ? (Image[At] - 128) / 128.0 : int16_t(ReadLittle16(&Image[At])) / 32768.0);
	return Samples;
}

double ToneFrequency(const std::vector<double>& Samples, uint32_t SampleRate)
{
	const size_t First = Samples.size() / 10, Last = Samples.size() - Samples.size() / 10;
	size_t Crossings = 0;
	for (size_t Index = First + 1; Index < Last; Index++)
		if ((Samples[Index - 1] < 0) != (Samples[Index] < 0))
			Crossings++;
	// A tone crosses zero twice per cycle: 704 crossings in 0.8 seconds give 440 Hz.
	return Crossings / 2.0 / (double(Last - First) / SampleRate);
}

double ToneLevel(const std::vector<double>& Samples)
{
	const size_t First = Samples.size() / 10, Last = Samples.size() - Samples.size() / 10;
	double Sum = 0;
	for (size_t Index = First; Index < Last; Index++)
		Sum += Samples[Index] * Samples[Index];
	return std::sqrt(Sum / double(Last - First));
}
