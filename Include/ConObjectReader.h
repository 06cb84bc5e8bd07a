// Reads the records of one conversation file into engine objects. Every field is
// one value token (int32, byte value, bool, float, 8-byte value, string, optional
// string, array) read through a RawReader, which bounds every read, length and
// count. A record reader creates its object first and then fills it field by field,
// so a parent exists before its children. The reader keeps the file's version
// between the header and the dialogue table, for the fields that depend on it.
#pragma once

#include <string>

#include "ModuleAllocator.h"
#include "ModuleLimits.h"
#include "RawReader.h"
#include "UConDialogue.h"
#include "UConEvent.h"

typedef TModuleString<ANSICHAR> AnsiString;

// The file's text is in the system's ANSI code page; Length bytes, zeros included.
void AnsiToFString(FString& Out, const ANSICHAR* Text, INT Length);
void AnsiToFString(FString& Out, const AnsiString& Text);

class ConObjectReader
{
public:
	ConObjectReader() : version(ConDefaultVersion), outer(nullptr) {}

	// Value tokens.
	void ReadString(RawReader& Reader, AnsiString& Out);
	void ReadOptionalString(RawReader& Reader, AnsiString& Out);
	void ReadFString(RawReader& Reader, FString& Out);
	void ReadOptionalFString(RawReader& Reader, FString& Out);
	INT ReadInt(RawReader& Reader) { return Reader.ReadInt(); }
	bool ReadBool(RawReader& Reader) { return ReadInt(Reader) != 0; }
	void ReadInt32(RawReader& Reader, INT& Out) { Reader.Read(Out); }
	void ReadQword(RawReader& Reader, QWORD& Out) { Reader.Read(Out); }
	void ReadFloat(RawReader& Reader, FLOAT& Out) { Reader.Read(Out); }
	void ReadArray(RawReader& Reader, TArray<INT>& Out);
	void ReadArray(RawReader& Reader, TArray<FString>& Out);
	void ReadArray(RawReader& Reader, TArray<UConFlagRef*>& Out);
	void ReadArray(RawReader& Reader, TArray<UConChoice*>& Out);
	void ReadArray(RawReader& Reader, TArray<UConEvent*>& Out);

	// Records. The out reference of a flag reference, choice or dialogue receives
	// the object as soon as it exists; an event's only once its body is complete.
	UConFileHeader* ReadHeaderRecord(RawReader& Reader);
	void ReadFlagRef(RawReader& Reader, UConFlagRef*& Out);
	void ReadChoice(RawReader& Reader, UConChoice*& Out);
	UConEvent* ReadEvent(RawReader& Reader, UConEvent*& Out);
	void ReadDialogue(RawReader& Reader, UConDialogue*& Out);

	// Every conversation object comes from here: outer, no name, RF_HalvrinNative.
	template <class T>
	T* NewObject()
	{
		return ConstructObject<T>(T::StaticClass(), outer ? outer : GSys, NAME_None, RF_HalvrinNative);
	}

	INT version;    // the header's Version once it is read; the version gates compare with it
	UObject* outer; // never set: objects go to the system object

private:
	template <class T>
	T* ReadEventBody(RawReader& Reader);
	void ReadFields(RawReader& Reader, UConEventSpeech& Event);
	void ReadFields(RawReader& Reader, UConEventChoice& Event);
	void ReadFields(RawReader& Reader, UConEventSetFlag& Event);
	void ReadFields(RawReader& Reader, UConEventCheckFlag& Event);
	void ReadFields(RawReader& Reader, UConEventCheckObject& Event);
	void ReadFields(RawReader& Reader, UConEventTransferObject& Event);
	void ReadFields(RawReader& Reader, UConEventMoveCamera& Event);
	void ReadFields(RawReader& Reader, UConEventAnimation& Event);
	void ReadFields(RawReader& Reader, UConEventTrade& Event);
	void ReadFields(RawReader& Reader, UConEventJump& Event);
	void ReadFields(RawReader& Reader, UConEventRandom& Event);
	void ReadFields(RawReader& Reader, UConEventTrigger& Event);
	void ReadFields(RawReader& Reader, UConEventAddGoal& Event);
	void ReadFields(RawReader& Reader, UConEventAddNote& Event);
	void ReadFields(RawReader& Reader, UConEventAddSkillPoints& Event);
	void ReadFields(RawReader& Reader, UConEventAddCredits& Event);
	void ReadFields(RawReader& Reader, UConEventCheckPersona& Event);
	void ReadFields(RawReader& Reader, UConEventComment& Event);
	void ReadFields(RawReader& Reader, UConEventEnd& Event) {}
};
