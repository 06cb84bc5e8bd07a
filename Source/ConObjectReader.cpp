// The record readers of conversation files.
#include "ConObjectReader.h"

#include <stdexcept>
#include <type_traits>

#include "Windows.h"

// Turns the bytes of a conversation file into engine objects, reading each record front to back.
// ReadHeaderRecord must come first, because it sets the version that some later readers compare to
// decide which fields a file has. ReadDialogue then reads one conversation with its flag
// references and events; ReadEvent picks a class from the type code, and ReadEventBody makes the
// object and hands it to the ReadFields overload for that class. Nothing marks where a field
// begins, so the order of the read calls is the file format: one read too many or too few shifts
// everything after it.
void AnsiToFString(FString& Out, const ANSICHAR* Text, INT Length)
{
	// Room for exactly the text and its terminator, unless the string already has
	// it: one allocation per new string, none for a reused one.
	TArray<TCHAR>& Chars = Out.GetCharArray();
	INT Capacity = Chars.Num() + Chars.GetSlack();
	// The test is strict because the terminator needs a slot too: for 5 characters, a capacity of
	// 16 is kept, while a capacity of 5 is replaced by 6.
	Chars.Empty(Capacity > Length ? Capacity : Length + 1);
	Chars.FArray::Add(Length + 1, sizeof(TCHAR));
	// An empty text skips the call, since MultiByteToWideChar fails on a length of 0. Given an
	// explicit length it adds no terminator, and it returns 0 when it fails.
	INT Converted = Length ? MultiByteToWideChar(CP_ACP, 0, Text, Length, Chars.GetTypedData(), Length) : 0;
	if (Length && !Converted)
	{
		// When the conversion fails, each byte becomes one character. The BYTE cast stops sign
		// extension: 0xE9 gives 0x00E9, where a signed char would give 0xFFE9.
		for (INT Index = 0; Index < Length; Index++)
			Chars(Index) = TCHAR(BYTE(Text[Index]));
		Converted = Length;
	}
	// A multi-byte code page gives fewer characters than bytes: the string ends
	// where the converted text ends.
	Chars.SetSize(Converted + 1);
	Chars(Converted) = 0;
}

void AnsiToFString(FString& Out, const AnsiString& Text)
{
	AnsiToFString(Out, Text.data(), INT(Text.size()));
}

void ConObjectReader::ReadString(RawReader& Reader, AnsiString& Out)
{
	INT Length = ReadInt(Reader);
	// The check must come before the casts below: a length of -1 would turn into 4294967295 as a
	// DWORD.
	Reader.CheckLength(Length);
	const BYTE* Bytes = Reader.Take(DWORD(Length));
	Out.assign((const ANSICHAR*)Bytes, size_t(Length));
}

void ConObjectReader::ReadOptionalString(RawReader& Reader, AnsiString& Out)
{
	Out.clear();
	// A leading marker tells whether a string follows. Negative means none, and nothing more is
	// read; any other value is dropped, and a complete string with its own length comes next.
	if (ReadInt(Reader) < 0)
		return;
	ReadString(Reader, Out);
}

// Converts straight from the image: the text is the same as through a narrow copy.
void ConObjectReader::ReadFString(RawReader& Reader, FString& Out)
{
	INT Length = ReadInt(Reader);
	Reader.CheckLength(Length);
	AnsiToFString(Out, (const ANSICHAR*)Reader.Take(DWORD(Length)), Length);
}

void ConObjectReader::ReadOptionalFString(RawReader& Reader, FString& Out)
{
	if (ReadInt(Reader) < 0)
	{
		// An absent string still gets its terminator, and a reused one drops its old text, because
		// both go through the normal conversion.
		AnsiToFString(Out, "", 0);
		return;
	}
	ReadFString(Reader, Out);
}

// The count is checked before the array is sized; the array then holds room for
// every element, so appending never moves the slot an element reader fills.
template <class T, class F>
static void ReadElements(ConObjectReader& Self, RawReader& Reader, TArray<T>& Out, F&& ReadElement)
{
	INT Count = Self.ReadInt(Reader);
	Reader.CheckCount(Count);
	Out.Empty(Count);
	for (INT Index = 0; Index < Count; Index++)
		ReadElement(Out(Out.Add(1)));
}

void ConObjectReader::ReadArray(RawReader& Reader, TArray<INT>& Out)
{
	ReadElements(*this, Reader, Out, [&](INT& Element) { ReadInt32(Reader, Element); });
}

void ConObjectReader::ReadArray(RawReader& Reader, TArray<FString>& Out)
{
	ReadElements(*this, Reader, Out, [&](FString& Element) { ReadFString(Reader, Element); });
}

// ReadFlagRef stores the new object in the slot before it reads the fields, and ReadChoice does
// the same; ReadEvent fills its slot only after the whole event is read.
void ConObjectReader::ReadArray(RawReader& Reader, TArray<UConFlagRef*>& Out)
{
	ReadElements(*this, Reader, Out, [&](UConFlagRef*& Element) { ReadFlagRef(Reader, Element); });
}

void ConObjectReader::ReadArray(RawReader& Reader, TArray<UConChoice*>& Out)
{
	ReadElements(*this, Reader, Out, [&](UConChoice*& Element) { ReadChoice(Reader, Element); });
}

void ConObjectReader::ReadArray(RawReader& Reader, TArray<UConEvent*>& Out)
{
	ReadElements(*this, Reader, Out, [&](UConEvent*& Element) { ReadEvent(Reader, Element); });
}

UConFileHeader* ConObjectReader::ReadHeaderRecord(RawReader& Reader)
{
	UConFileHeader* Header = NewObject<UConFileHeader>();
	ReadInt32(Reader, Header->Version);
	ReadQword(Reader, Header->Value2);
	ReadFString(Reader, Header->Text3);
	ReadQword(Reader, Header->Value4);
	ReadFString(Reader, Header->Text5);
	ReadFString(Reader, Header->Text6);
	ReadFString(Reader, Header->Text7);
	ReadArray(Reader, Header->Missions);
	// Kept for the dialogue and event readers, which receive no header. If one reader serves
	// several files, each file's header must be read before its dialogues, or they are parsed by
	// the previous version.
	version = Header->Version;
	return Header;
}

void ConObjectReader::ReadFlagRef(RawReader& Reader, UConFlagRef*& Out)
{
	UConFlagRef* FlagRef = Out = NewObject<UConFlagRef>();
	// These four bytes are not kept, but must be passed over so that the text's length is read
	// from the right place.
	Reader.Skip(4);
	ReadFString(Reader, FlagRef->Text1);
	FlagRef->bFlag2 = ReadBool(Reader);
	ReadInt32(Reader, FlagRef->Int3);
}

void ConObjectReader::ReadChoice(RawReader& Reader, UConChoice*& Out)
{
	UConChoice* Choice = Out = NewObject<UConChoice>();
	Reader.Skip(4);
	ReadFString(Reader, Choice->Text1);
	Choice->bFlag3 = ReadBool(Reader);
	ReadOptionalFString(Reader, Choice->Text2);
	// The number is in the file only when the text before it has characters. A text that is absent
	// and one that is present with length 0 both leave it out, so the text must be read first.
	if (Choice->Text2.Len())
		ReadInt32(Reader, Choice->Int4);
	else
		Choice->Int4 = 0;
	ReadFString(Reader, Choice->Text5);
	ReadFString(Reader, Choice->Text6);
	ReadArray(Reader, Choice->FlagRefs);
}

void ConObjectReader::ReadDialogue(RawReader& Reader, UConDialogue*& Out)
{
	UConDialogue* Dialogue = Out = NewObject<UConDialogue>();
	Reader.Skip(4);
	ReadInt32(Reader, Dialogue->ConversationId);
	ReadFString(Reader, Dialogue->Name);
	ReadFString(Reader, Dialogue->Text3);
	ReadQword(Reader, Dialogue->Value4);
	ReadFString(Reader, Dialogue->Text5);
	ReadQword(Reader, Dialogue->Value6);
	ReadFString(Reader, Dialogue->Text7);
	ReadOptionalFString(Reader, Dialogue->OwnerName);
	Dialogue->bFlag10 = ReadBool(Reader);
	ReadFString(Reader, Dialogue->Text9);
	Dialogue->bFlag11 = ReadBool(Reader);
	Dialogue->bFlag12 = ReadBool(Reader);
	Dialogue->bFlag13 = ReadBool(Reader);
	Dialogue->bFlag14 = ReadBool(Reader);
	Dialogue->bFlag15 = ReadBool(Reader);
	// A file whose version equals ConDialogueFlagVersion does not hold this flag: nothing is read,
	// and the next value belongs to bFlag17.
	Dialogue->bFlag16 = version > ConDialogueFlagVersion ? ReadBool(Reader) : false;
	Dialogue->bFlag17 = ReadBool(Reader);
	Dialogue->bFlag18 = ReadBool(Reader);
	Dialogue->bFlag19 = ReadBool(Reader);
	Dialogue->bFlag20 = ReadBool(Reader);
	ReadInt32(Reader, Dialogue->Int21);
	ReadArray(Reader, Dialogue->FlagRefs);
	ReadArray(Reader, Dialogue->Events);
}

UConEvent* ConObjectReader::ReadEvent(RawReader& Reader, UConEvent*& Out)
{
	Reader.Skip(4);
	Reader.Skip(4);
	INT Code = ReadInt(Reader);
	// One comparison rejects both ends: as a DWORD, -1 is 4294967295, far above ET_Max. It must
	// precede the cast to the enum.
	if (DWORD(Code) > ET_Max)
		throw std::runtime_error("Unknown event type");
	UConEvent* Event = nullptr;
	// Each case fixes the class at compile time, which selects the ReadFields overload. A new type
	// needs a class with its TypeCode, an overload and a case here.
	switch (EConEventType(Code))
	{
	case ET_Speech:
		Event = ReadEventBody<UConEventSpeech>(Reader);
		break;
	case ET_Choice:
		Event = ReadEventBody<UConEventChoice>(Reader);
		break;
	case ET_SetFlag:
		Event = ReadEventBody<UConEventSetFlag>(Reader);
		break;
	case ET_CheckFlag:
		Event = ReadEventBody<UConEventCheckFlag>(Reader);
		break;
	case ET_CheckObject:
		Event = ReadEventBody<UConEventCheckObject>(Reader);
		break;
	case ET_TransferObject:
		Event = ReadEventBody<UConEventTransferObject>(Reader);
		break;
	case ET_MoveCamera:
		Event = ReadEventBody<UConEventMoveCamera>(Reader);
		break;
	case ET_Animation:
		Event = ReadEventBody<UConEventAnimation>(Reader);
		break;
	case ET_Trade:
		Event = ReadEventBody<UConEventTrade>(Reader);
		break;
	case ET_Jump:
		Event = ReadEventBody<UConEventJump>(Reader);
		break;
	case ET_Random:
		Event = ReadEventBody<UConEventRandom>(Reader);
		break;
	case ET_Trigger:
		Event = ReadEventBody<UConEventTrigger>(Reader);
		break;
	case ET_AddGoal:
		Event = ReadEventBody<UConEventAddGoal>(Reader);
		break;
	case ET_AddNote:
		Event = ReadEventBody<UConEventAddNote>(Reader);
		break;
	case ET_AddSkillPoints:
		Event = ReadEventBody<UConEventAddSkillPoints>(Reader);
		break;
	case ET_AddCredits:
		Event = ReadEventBody<UConEventAddCredits>(Reader);
		break;
	case ET_CheckPersona:
		Event = ReadEventBody<UConEventCheckPersona>(Reader);
		break;
	case ET_Comment:
		Event = ReadEventBody<UConEventComment>(Reader);
		break;
	case ET_End:
		Event = ReadEventBody<UConEventEnd>(Reader);
		break;
	}
	Out = Event;
	return Event;
}

// The engine's defaults of this module's classes carry no script declarations, so
// the type code is set as the object is made, before anything can see it.
template <class T>
T* ConObjectReader::ReadEventBody(RawReader& Reader)
{
	T* Event = NewObject<T>();
	Event->EventType = T::TypeCode;
	// Decided at compile time, because a plain if would have to compile these member accesses for
	// every event class, including those without such members.
	if constexpr (std::is_same<T, UConEventMoveCamera>::value)
	{
		// The fields a mode does not read come out zero or empty, never defaults.
		Event->Vector4 = FVector(0.f, 0.f, 0.f);
		Event->Rotator5 = FRotator(0, 0, 0);
		Event->Float6 = Event->Float7 = Event->Float8 = 0.f;
		// Neither mode branch in ReadFields reads Value9 or Text10, so these values stay as set
		// here.
		Event->Value9 = 0;
		Event->Text10.Empty();
	}
	ReadFString(Reader, Event->CommonText);
	ReadFields(Reader, *Event);
	return Event;
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventSpeech& Event)
{
	ReadInt32(Reader, Event.Int1);
	ReadFString(Reader, Event.Text2);
	ReadOptionalFString(Reader, Event.Text3);
	ReadFString(Reader, Event.Text4);
	ReadFString(Reader, Event.Text5);
	Event.bFlag6 = ReadBool(Reader);
	Event.bFlag7 = ReadBool(Reader);
	// The file holds a full integer, of which the low 8 bits are kept: 258 becomes 2.
	Event.Byte8 = BYTE(ReadInt(Reader));
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventChoice& Event)
{
	Reader.Skip(4);
	Event.bFlag1 = ReadBool(Reader);
	ReadArray(Reader, Event.Choices);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventSetFlag& Event)
{
	ReadArray(Reader, Event.FlagRefs);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventCheckFlag& Event)
{
	ReadArray(Reader, Event.FlagRefs);
	ReadFString(Reader, Event.Text2);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventCheckObject& Event)
{
	ReadOptionalFString(Reader, Event.Text1);
	ReadFString(Reader, Event.Text2);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventTransferObject& Event)
{
	ReadOptionalFString(Reader, Event.Text1);
	// Files up to and including ConEventFieldsVersion do not hold this number; they get 1, and the
	// next read starts at Text3's marker.
	Event.Int2 = version > ConEventFieldsVersion ? ReadInt(Reader) : 1;
	ReadOptionalFString(Reader, Event.Text3);
	ReadOptionalFString(Reader, Event.Text4);
	ReadFString(Reader, Event.Text5);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventMoveCamera& Event)
{
	Event.Mode = BYTE(ReadInt(Reader));
	Event.Byte2 = BYTE(ReadInt(Reader));
	Event.Byte3 = BYTE(ReadInt(Reader));
	// The test sees the narrowed byte, so a file value of 257 counts as mode 1. Modes other than 1
	// and 2 have no further fields and keep the zeros set in ReadEventBody.
	if (Event.Mode == 1)
	{
		ReadInt32(Reader, Event.Rotator5.Pitch);
		ReadInt32(Reader, Event.Rotator5.Yaw);
		ReadInt32(Reader, Event.Rotator5.Roll);
		ReadFloat(Reader, Event.Float6);
		ReadFloat(Reader, Event.Float7);
		ReadFloat(Reader, Event.Float8);
	}
	else if (Event.Mode == 2)
	{
		ReadFloat(Reader, Event.Vector4.X);
		ReadFloat(Reader, Event.Vector4.Y);
		ReadFloat(Reader, Event.Vector4.Z);
	}
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventAnimation& Event)
{
	ReadOptionalFString(Reader, Event.Text1);
	ReadFString(Reader, Event.Text2);
	Event.Byte3 = BYTE(ReadInt(Reader));
	ReadInt32(Reader, Event.Int4);
	Event.bFlag5 = ReadBool(Reader);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventTrade& Event)
{
	ReadOptionalFString(Reader, Event.Text1);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventJump& Event)
{
	ReadFString(Reader, Event.Text1);
	ReadInt32(Reader, Event.TargetConversationId);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventRandom& Event)
{
	ReadArray(Reader, Event.Texts1);
	Event.bFlag2 = ReadBool(Reader);
	Event.bFlag3 = ReadBool(Reader);
	Event.bFlag4 = ReadBool(Reader);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventTrigger& Event)
{
	ReadFString(Reader, Event.Text1);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventAddGoal& Event)
{
	ReadFString(Reader, Event.Text1);
	Event.bFlag3 = ReadBool(Reader);
	// A set flag ends the record here. Reading Text2 and bFlag4 anyway would consume the start of
	// whatever follows, so bFlag4 is given its value directly and Text2 stays as NewObject left
	// it.
	if (Event.bFlag3)
	{
		Event.bFlag4 = false;
		return;
	}
	ReadFString(Reader, Event.Text2);
	Event.bFlag4 = ReadBool(Reader);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventAddNote& Event)
{
	ReadFString(Reader, Event.Text1);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventAddSkillPoints& Event)
{
	ReadInt32(Reader, Event.Int1);
	// In files up to and including ConEventFieldsVersion the record ends with the number, and
	// Text2 stays as object creation left it.
	if (version > ConEventFieldsVersion)
		ReadFString(Reader, Event.Text2);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventAddCredits& Event)
{
	ReadInt32(Reader, Event.Int1);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventCheckPersona& Event)
{
	Event.Byte1 = BYTE(ReadInt(Reader));
	Event.Byte2 = BYTE(ReadInt(Reader));
	ReadInt32(Reader, Event.Int3);
	ReadFString(Reader, Event.Text4);
}

void ConObjectReader::ReadFields(RawReader& Reader, UConEventComment& Event)
{
	ReadFString(Reader, Event.Text1);
}
