// Every limit of the module on what it accepts and holds, in one place, each with
// the reason for its number. Code that checks untrusted input names these.
#pragma once

#include "CoreTypes.h"

enum
{
	// Conversation files.
	ConSignatureSize = 26,        // "Halvrin Conversation File" and one byte that is read but not checked
	ConSignatureCheckedSize = 25, // the text alone: the 26th byte may hold anything
	ConMinElementSize = 4,        // every array element and dialogue record takes at least 4 bytes, so a
	                              // count c is accepted only with 4 * c bytes left, before anything is sized
	ConDefaultVersion = 28,       // the version a reader assumes until it has read a header
	ConEventFieldsVersion = 26,   // event fields added in version 27 are read above this version
	ConDialogueFlagVersion = 27,  // the dialogue bool added in version 28 is read above this version

	// Conversation registry.
	ConMaxFilesPerMission = 255, // a composed identifier has one byte for the file number, and 0 never occurs

	// Whole files.
	MaxWholeFileSize = 0x7FFFFFFF, // the callers count a file's bytes in an INT, as script's arrays do

	// Sound images.
	WavHeaderBytes = 46,                                       // RIFF, format and data chunk headers of a decoded image
	MaxWavSampleBytes = MaxWholeFileSize - WavHeaderBytes - 1, // the image, header and pad byte included, goes
	                                                           // into a sound's byte array, which counts in an INT
	Mp3BlockBytes = 522,                                       // source bytes the converter takes at a time

	// Allocation log.
	MaxLogLineLength = 1023, // wsprintfA's output limit without its terminator: longer lines are cut there

	// Packed game flags.
	FlagMaxLengthCode = 3,    // a value has four bytes, so its highest byte number is 3
	FlagLastNonIdByte = 0x20, // an Id byte lies above this; the first byte at or below it is the length code

	// Bitmap holders.
	MaxBitmapBits = 0x7FFFFFFF, // a holder's width x height x bits a pixel is reckoned in a signed 32-bit INT

	// Textures.
	TexturePaletteColors = 256, // a P8 pixel is a byte, so a palette must hold a colour for every value
};
