// Tone MP3s through libmp3lame.
#include "ToneWriter.h"

#include <lame/lame.h>

#include <cmath>
#include <cstring>

namespace
{
// Generates sine samples and encodes them with LAME into one in-memory MP3. The encoder handle is
// owned by a small class, so each early return releases it. Settings come first, then
// lame_init_params, the samples, the flush and finally the info frame, an order that LAME
// requires.
class Encoder
{
public:
	Encoder() : Flags(lame_init()) {}
	~Encoder()
	{
		if (Flags)
			lame_close(Flags);
	}
	// A copy would close the same handle twice.
	Encoder(const Encoder&) = delete;
	Encoder& operator=(const Encoder&) = delete;
	lame_global_flags* Get() const { return Flags; }

private:
	lame_global_flags* Flags;
};

void Quiet(const char*, va_list) {}
} // namespace

std::vector<uint8_t> EncodeToneMp3(const ToneSpec& Spec)
{
	Encoder Lame;
	lame_global_flags* Flags = Lame.Get();
	if (!Flags)
		return {};
	lame_set_errorf(Flags, Quiet);
	lame_set_debugf(Flags, Quiet);
	lame_set_msgf(Flags, Quiet);
	lame_set_in_samplerate(Flags, Spec.SampleRate);
	// Equal input and output rates avoid resampling.
	lame_set_out_samplerate(Flags, Spec.SampleRate);
	lame_set_num_channels(Flags, Spec.Channels);
	lame_set_mode(Flags, Spec.Channels == 1 ? MONO : JOINT_STEREO);
	if (Spec.bVariableBitRate)
	{
		lame_set_VBR(Flags, vbr_default);
		lame_set_VBR_quality(Flags, 4.0f);
	}
	else
	{
		lame_set_VBR(Flags, vbr_off);
		lame_set_brate(Flags, Spec.BitRate);
	}
	// Reserves a frame at the start of the stream, which the tag copied in at the end replaces.
	lame_set_bWriteVbrTag(Flags, 1);
	if (lame_init_params(Flags) < 0)
		return {};

	// Samples per channel, not MP3 frames.
	const int Frames = int(std::lround(Spec.Seconds * Spec.SampleRate));
	const double Pi = 3.14159265358979323846;
	std::vector<short> Left(Frames), Right(Frames);
	for (int Index = 0; Index < Frames; Index++)
	{
		const double Time = double(Index) / Spec.SampleRate;
		// At amplitude 0.5 the peak is 16383.5, rounded to 16384.
		Left[Index] = short(std::lround(32767.0 * Spec.Amplitude * std::sin(2 * Pi * Spec.Frequency * Time)));
		Right[Index] = short(std::lround(32767.0 * Spec.Amplitude * std::sin(2 * Pi * 2 * Spec.Frequency * Time)));
	}
	// 1.25 times the samples plus 7200 is LAME's worst case for encoding; the other 8192 leave
	// room for the flush. 44100 samples give 70517 bytes.
	std::vector<uint8_t> Mp3(size_t(1.25 * Frames) + 7200 + 8192);
	int Bytes = lame_encode_buffer(
	        Flags, Left.data(), Spec.Channels == 2 ? Right.data() : nullptr, Frames, Mp3.data(), int(Mp3.size()));
	if (Bytes < 0)
		return {};
	const int Flushed = lame_encode_flush(Flags, Mp3.data() + Bytes, int(Mp3.size()) - Bytes);
	if (Flushed < 0)
		return {};
	Mp3.resize(size_t(Bytes + Flushed));
	// The info frame that leads the file is written once the encoder knows the totals.
	unsigned char Tag[2880];
	const size_t TagBytes = lame_get_lametag_frame(Flags, Tag, sizeof(Tag));
	if (TagBytes > 0 && TagBytes <= Mp3.size())
		std::memcpy(Mp3.data(), Tag, TagBytes);
	return Mp3;
}
