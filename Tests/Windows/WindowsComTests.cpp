// COM in the Windows stand-in: initialisation counted per thread, global memory blocks,
// and streams over them.
#include <gtest/gtest.h>

#include <cstring>
#include <thread>

#include "objbase.h"

namespace
{
// CoGetApartmentType fails on a thread without COM, so its result alone answers the question and
// the two values it fills in are ignored.
bool IsComInitialised()
{
	APTTYPE Type;
	APTTYPEQUALIFIER Qualifier;
	return SUCCEEDED(CoGetApartmentType(&Type, &Qualifier));
}

// A stream over a fixed block that holds Text, released with the test.
struct FixedStream
{
	explicit FixedStream(const char* Text, BOOL DeleteOnRelease = FALSE)
	{
		// The block takes the characters without a terminator, so the stream's size is exactly the
		// length of the text.
		Block = GlobalAlloc(GMEM_FIXED, std::strlen(Text));
		std::memcpy(GlobalLock(Block), Text, std::strlen(Text));
		GlobalUnlock(Block);
		Result = CreateStreamOnHGlobal(Block, DeleteOnRelease, &Stream);
	}
	// A test that releases the stream itself sets Stream to null first, so that it is not released
	// a second time here.
	~FixedStream()
	{
		if (Stream)
			Stream->Release();
	}
	HGLOBAL Block;
	IStream* Stream = nullptr;
	// A constructor cannot return the result, so it is kept for the test to check.
	HRESULT Result;
};

// Count is the most to read. The string is cut to what arrived, and S_OK is expected even when
// that is less than Count or nothing.
std::string ReadAll(IStream* Stream, ULONG Count)
{
	std::string Text(Count, '\0');
	ULONG Read = 0;
	EXPECT_EQ(Stream->Read(Text.data(), Count, &Read), S_OK);
	Text.resize(Read);
	return Text;
}

LARGE_INTEGER Offset(LONGLONG Value)
{
	LARGE_INTEGER Move;
	Move.QuadPart = Value;
	return Move;
}
} // namespace

TEST(WindowsCom, InitialisationIsCountedPerThread)
{
	EXPECT_FALSE(IsComInitialised());
	EXPECT_EQ(CoInitialize(nullptr), S_OK);
	// S_FALSE is still a success and adds to the count, so it needs its own CoUninitialize: two
	// calls here, two below.
	EXPECT_EQ(CoInitialize(nullptr), S_FALSE) << "already initialised on this thread";
	// Starts as true, so the check passes only if the other thread really ran and stored its
	// answer. The join makes that answer ready to read.
	bool bOtherThread = true;
	std::thread([&] { bOtherThread = IsComInitialised(); }).join();
	EXPECT_FALSE(bOtherThread) << "another thread starts without COM";
	CoUninitialize();
	EXPECT_TRUE(IsComInitialised()) << "one CoUninitialize per successful CoInitialize";
	CoUninitialize();
	EXPECT_FALSE(IsComInitialised());
}

TEST(WindowsCom, GlobalBlocksFixedAndMoveable)
{
	HGLOBAL Fixed = GlobalAlloc(GPTR, 16);
	ASSERT_NE(Fixed, nullptr);
	EXPECT_EQ(GlobalLock(Fixed), (void*)Fixed) << "a fixed block's handle is its address";
	EXPECT_EQ(GlobalSize(Fixed), 16u);
	// The flags are 0, without the one that permits a move. The refusal leaves the block as it
	// was, and it is freed next.
	EXPECT_EQ(GlobalReAlloc(Fixed, 32, 0), nullptr) << "a fixed block grows only where it may move";
	EXPECT_EQ(GlobalFree(Fixed), nullptr);

	HGLOBAL Moveable = GlobalAlloc(GHND, 4);
	ASSERT_NE(Moveable, nullptr);
	BYTE* Memory = (BYTE*)GlobalLock(Moveable);
	ASSERT_NE(Memory, nullptr);
	EXPECT_NE((void*)Memory, (void*)Moveable);
	EXPECT_EQ(Memory[3], 0) << "zero-filled";
	EXPECT_NE(GlobalLock(Moveable), nullptr);
	// Two locks are held. The first unlock leaves one and returns TRUE. The second reaches zero
	// and returns FALSE with ERROR_SUCCESS; the third returns FALSE with ERROR_NOT_LOCKED. Only
	// the last error tells the final two apart.
	EXPECT_TRUE(GlobalUnlock(Moveable)) << "still locked once";
	EXPECT_FALSE(GlobalUnlock(Moveable));
	EXPECT_EQ(GetLastError(), DWORD(ERROR_SUCCESS));
	EXPECT_FALSE(GlobalUnlock(Moveable));
	EXPECT_EQ(GetLastError(), DWORD(ERROR_NOT_LOCKED));
	// The handle stays the same although the memory may move, so Memory is not used from here on.
	EXPECT_EQ(GlobalReAlloc(Moveable, 64, GMEM_ZEROINIT), Moveable);
	EXPECT_EQ(GlobalSize(Moveable), 64u);
	EXPECT_EQ(GlobalFree(Moveable), nullptr);
	EXPECT_EQ(GlobalFree(Moveable), Moveable) << "no longer a block";
	EXPECT_EQ(GetLastError(), DWORD(ERROR_INVALID_HANDLE));
}

TEST(WindowsCom, StreamReadsSeeksAndStats)
{
	FixedStream Fixed("abcdefgh");
	ASSERT_EQ(Fixed.Result, S_OK);
	IStream* Stream = Fixed.Stream;
	EXPECT_EQ(ReadAll(Stream, 3), "abc");
	ULARGE_INTEGER Position;
	// Three bytes were read, so moving on by 2 gives position 5 and the next read starts at "f".
	EXPECT_EQ(Stream->Seek(Offset(2), STREAM_SEEK_CUR, &Position), S_OK);
	EXPECT_EQ(Position.QuadPart, 5u);
	EXPECT_EQ(ReadAll(Stream, 10), "fgh") << "a read at the end gives fewer bytes";
	EXPECT_EQ(ReadAll(Stream, 10), "");
	EXPECT_EQ(Stream->Seek(Offset(-2), STREAM_SEEK_END, &Position), S_OK);
	EXPECT_EQ(ReadAll(Stream, 10), "gh");
	EXPECT_EQ(Stream->Seek(Offset(-1), STREAM_SEEK_SET, nullptr), STG_E_INVALIDFUNCTION);
	EXPECT_EQ(Stream->Seek(Offset(0), 7, nullptr), STG_E_INVALIDFUNCTION);
	STATSTG Stat;
	EXPECT_EQ(Stream->Stat(&Stat, STATFLAG_NONAME), S_OK);
	EXPECT_EQ(Stat.type, DWORD(STGTY_STREAM));
	EXPECT_EQ(Stat.cbSize.QuadPart, 8u);
	// The address of Stat is no global block. Stream is only a copy of the pointer, so Fixed still
	// releases its own stream whatever this call stores there.
	EXPECT_EQ(CreateStreamOnHGlobal((HGLOBAL)&Stat, FALSE, &Stream), E_INVALIDARG) << "no global block";
}

TEST(WindowsCom, StreamWritesGrowOnlyAMoveableBlock)
{
	FixedStream Fixed("abcd");
	ULONG Written = 0;
	EXPECT_EQ(Fixed.Stream->Write("xy", 2, &Written), S_OK);
	// The position is 2, and three more bytes would end at 5 in a block of 4. The write is refused
	// as a whole, so "cd" survives.
	EXPECT_EQ(Fixed.Stream->Write("xyz", 3, &Written), STG_E_MEDIUMFULL) << "a fixed block cannot grow";
	EXPECT_EQ(std::string((const char*)Fixed.Block, 4), "xycd");

	IStream* Grown = nullptr;
	// With no block given the stream allocates one of its own that can grow, and TRUE has it freed
	// with the last release.
	ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &Grown), S_OK);
	EXPECT_EQ(Grown->Write("hello", 5, &Written), S_OK);
	EXPECT_EQ(Written, 5u);
	EXPECT_EQ(Grown->Seek(Offset(0), STREAM_SEEK_SET, nullptr), S_OK);
	EXPECT_EQ(ReadAll(Grown, 16), "hello");
	Grown->Release();
}

TEST(WindowsCom, StreamsCountReferencesAndKeepTheBlockWhenAsked)
{
	struct Case
	{
		const char* Name;
		BOOL DeleteOnRelease;
		bool bBlockKept;
	};
	for (const Case& Case : {Case{"kept", FALSE, true}, Case{"freed", TRUE, false}})
	{
		FixedStream Fixed("data", Case.DeleteOnRelease);
		IStream* Stream = Fixed.Stream;
		// The test takes over the reference and counts the releases itself, so the fixture must
		// not release again.
		Fixed.Stream = nullptr;
		IStream* Clone = nullptr;
		ASSERT_EQ(Stream->Clone(&Clone), S_OK) << Case.Name;
		EXPECT_EQ(ReadAll(Clone, 2), "da") << Case.Name;
		EXPECT_EQ(ReadAll(Stream, 4), "data") << Case.Name << ": each stream keeps its own position";
		void* Same = nullptr;
		EXPECT_EQ(Stream->QueryInterface(IID_ISequentialStream, &Same), S_OK) << Case.Name;
		EXPECT_EQ(Stream->QueryInterface(IID_IUnknown, &Same), S_OK) << Case.Name;
		EXPECT_EQ(Stream->QueryInterface(GUID{1, 2, 3, {4}}, &Same), E_NOINTERFACE) << Case.Name;
		// A refused interface sets the pointer to null and adds no reference, so the stream has 1
		// + 2 = 3 and the releases below return 2, 1 and 0.
		EXPECT_EQ(Same, nullptr) << Case.Name;
		// Two interfaces handed out, one reference each.
		EXPECT_EQ(Stream->Release(), 2u) << Case.Name;
		EXPECT_EQ(Stream->Release(), 1u) << Case.Name;
		EXPECT_EQ(Stream->Release(), 0u) << Case.Name;
		EXPECT_EQ(GlobalSize(Fixed.Block), 4u) << Case.Name << ": the clone still holds the block";
		Clone->Release();
		SetLastError(ERROR_SUCCESS);
		// The clone was the last to hold the block. GlobalSize gives 0 for a block that is gone,
		// so the comparison is true only where the block was kept, and there the test frees it.
		EXPECT_EQ(GlobalSize(Fixed.Block) == 4, Case.bBlockKept) << Case.Name;
		if (Case.bBlockKept)
			GlobalFree(Fixed.Block);
	}
}
