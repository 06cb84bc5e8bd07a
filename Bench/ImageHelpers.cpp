// The image helpers beside the libraries under them, on one 1024 x 1024 picture: SaveBitmapJpeg
// and LoadBitmapFromFile beside libjpeg-turbo encoding and decoding the same pixels through stdio,
// and ScaleBitmap to 512 x 512 beside pixman scaling the same rows bilinearly. Each iteration
// times both sides; the counters give the median of the ratios helper/library and their 10th
// and 90th percentiles.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

#include <jpeglib.h>
#include <pixman.h>

#include "BenchMain.h"
#include "BenchPicture.h"
#include "ImageHelpers.h"
#include "PairedRatios.h"

namespace
{
const int ScaledSide = 512;

// Rows must hold PictureSide rows of PictureSide pixels, four bytes each, with no padding between
// rows.
void LibjpegSave(const std::string& Path, const BYTE* Rows)
{
	FILE* File = std::fopen(Path.c_str(), "wb");
	jpeg_compress_struct Info;
	jpeg_error_mgr Errors;
	// The error handler has to be in place before the create call, which already reports its
	// errors through it. The standard handler ends the process on a fatal error.
	Info.err = jpeg_std_error(&Errors);
	jpeg_create_compress(&Info);
	jpeg_stdio_dest(&Info, File);
	Info.image_width = PictureSide;
	Info.image_height = PictureSide;
	Info.input_components = 4;
	// This libjpeg-turbo colour space takes blue, green, red and an ignored fourth byte, so the
	// rows need no conversion beforehand.
	Info.in_color_space = JCS_EXT_BGRX;
	// The defaults depend on the input colour space, so that is set before them. They also set a
	// quality of their own, so PictureQuality has to come after.
	jpeg_set_defaults(&Info);
	jpeg_set_quality(&Info, PictureQuality, TRUE);
	jpeg_start_compress(&Info, TRUE);
	while (Info.next_scanline < Info.image_height)
	{
		// Writing a row advances next_scanline, which drives both the loop and this offset: row 2
		// starts at byte 2 * 1024 * 4 = 8192.
		JSAMPROW Row = (JSAMPROW)(Rows + size_t(Info.next_scanline) * PictureSide * 4);
		jpeg_write_scanlines(&Info, &Row, 1);
	}
	// Finishing writes out what is still buffered, so it must come before the file is closed,
	// which libjpeg leaves to the caller.
	jpeg_finish_compress(&Info);
	jpeg_destroy_compress(&Info);
	std::fclose(File);
}

std::vector<BYTE> LibjpegLoad(const std::string& Path)
{
	FILE* File = std::fopen(Path.c_str(), "rb");
	jpeg_decompress_struct Info;
	jpeg_error_mgr Errors;
	Info.err = jpeg_std_error(&Errors);
	jpeg_create_decompress(&Info);
	jpeg_stdio_src(&Info, File);
	jpeg_read_header(&Info, TRUE);
	// Reading the header picks a default output colour space, so this choice must follow it and
	// precede the start of decompression. The alpha bytes come out as 255.
	Info.out_color_space = JCS_EXT_BGRA;
	jpeg_start_decompress(&Info);
	// The output size is settled once decompression has started; 1024 x 1024 pixels take 4,194,304
	// bytes.
	std::vector<BYTE> Pixels(size_t(Info.output_width) * Info.output_height * 4);
	while (Info.output_scanline < Info.output_height)
	{
		JSAMPROW Row = &Pixels[size_t(Info.output_scanline) * Info.output_width * 4];
		jpeg_read_scanlines(&Info, &Row, 1);
	}
	jpeg_finish_decompress(&Info);
	jpeg_destroy_decompress(&Info);
	std::fclose(File);
	return Pixels;
}

// The scale ScaleBitmap's stretch mode asks of GDI+: bilinear, edges extended, into new rows.
std::vector<uint32_t> PixmanScale(const BYTE* Rows)
{
	std::vector<uint32_t> Scaled(size_t(ScaledSide) * ScaledSide);
	// Pixman borrows both pixel buffers and does not free them. The source is only read, which is
	// why the cast from const is harmless.
	pixman_image_t* Source =
	        pixman_image_create_bits(PIXMAN_x8r8g8b8, PictureSide, PictureSide, (uint32_t*)Rows, PictureSide * 4);
	pixman_image_t* Target =
	        pixman_image_create_bits(PIXMAN_a8r8g8b8, ScaledSide, ScaledSide, Scaled.data(), ScaledSide * 4);
	pixman_transform_t Transform;
	// The transform maps target positions back to source positions, so halving the picture takes a
	// factor of 1024 / 512 = 2 and not 0.5. The centre of target pixel 0, at 0.5, lands on 1.0,
	// midway between source pixels 0 and 1, so each result is the mean of a 2 x 2 block.
	pixman_transform_init_scale(&Transform, pixman_double_to_fixed(double(PictureSide) / ScaledSide),
	        pixman_double_to_fixed(double(PictureSide) / ScaledSide));
	pixman_image_set_transform(Source, &Transform);
	pixman_image_set_filter(Source, PIXMAN_FILTER_BILINEAR, nullptr, 0);
	pixman_image_set_repeat(Source, PIXMAN_REPEAT_PAD);
	// The SRC operator overwrites the target instead of blending with it, and the missing alpha of
	// the x8r8g8b8 source is written as opaque.
	pixman_image_composite32(PIXMAN_OP_SRC, Source, nullptr, Target, 0, 0, 0, 0, 0, 0, ScaledSide, ScaledSide);
	pixman_image_unref(Source);
	pixman_image_unref(Target);
	return Scaled;
}

void BM_SaveBitmapJpeg(benchmark::State& State)
{
	const BitmapHolder& Holder = Picture();
	const std::string HelperPath = BenchTempPath("helper.jpg"), LibraryPath = BenchTempPath("library.jpg");
	const std::u16string HelperWide = Wide(HelperPath);
	PairedRatios Pairs({"helper", "library"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(
		        [&]
		        {
			        if (SaveBitmapJpeg(HelperWide.c_str(), Holder, JpegImageFormat, PictureQuality) != Gdiplus::Ok)
				        State.SkipWithError("SaveBitmapJpeg failed");
		        },
		        [&] { LibjpegSave(LibraryPath, Holder.GetBits()); }));
	Pairs.Report(State, {{"helper", "library"}});
	std::remove(HelperPath.c_str());
	std::remove(LibraryPath.c_str());
}

void BM_LoadBitmapFromFile(benchmark::State& State)
{
	const std::string Path = BenchTempPath("load.jpg");
	// The library writes the file once, before the loop, so both sides decode the same bytes.
	LibjpegSave(Path, Picture().GetBits());
	const std::u16string PathWide = Wide(Path);
	PairedRatios Pairs({"helper", "library"});
	for (auto _ : State)
		State.SetIterationTime(Pairs.Time(
		        [&]
		        {
			        // The holder is made and destroyed inside the timed pass, as is the vector
			        // that LibjpegLoad returns on the other side.
			        BitmapHolder Holder;
			        if (LoadBitmapFromFile(PathWide.c_str(), Holder) != Gdiplus::Ok)
				        State.SkipWithError("LoadBitmapFromFile failed");
			        benchmark::DoNotOptimize(Holder.GetBits());
		        },
		        [&]
		        {
			        std::vector<BYTE> Pixels = LibjpegLoad(Path);
			        benchmark::DoNotOptimize(Pixels.data());
		        }));
	Pairs.Report(State, {{"helper", "library"}});
	std::remove(Path.c_str());
}

void BM_ScaleBitmap(benchmark::State& State)
{
	const BitmapHolder& Source = Picture();
	PairedRatios Pairs({"helper", "library"});
	for (auto _ : State)
	{
		// ScaleBitmap replaces its holder's picture, so each pass scales a fresh copy.
		State.PauseTiming();
		// The copy is made outside Pairs.Time, so the manual time leaves it out.
		BitmapHolder Holder = Source;
		State.ResumeTiming();
		State.SetIterationTime(Pairs.Time(
		        [&]
		        {
			        if (ScaleBitmap(Holder, ScaledSide, ScaledSide, 0, 0) != Gdiplus::Ok)
				        State.SkipWithError("ScaleBitmap failed");
		        },
		        [&]
		        {
			        // PixmanScale writes into rows of its own, so this side can read the shared
			        // picture without a copy; allocating those rows counts in its time.
			        std::vector<uint32_t> Scaled = PixmanScale(Source.GetBits());
			        benchmark::DoNotOptimize(Scaled.data());
		        }));
	}
	Pairs.Report(State, {{"helper", "library"}});
}
} // namespace

// The loops report their own times through SetIterationTime, which takes effect only with
// UseManualTime.
BENCHMARK(BM_SaveBitmapJpeg)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_LoadBitmapFromFile)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);
BENCHMARK(BM_ScaleBitmap)->Unit(benchmark::kMillisecond)->UseManualTime()->MinTime(3.0);

int main(int ArgCount, char** Args)
{
	KeepFreedBlocks();
	return RunLinkedBenchmarks(ArgCount, Args);
}
