// The script package's side of the pawn classes, for tests and benchmarks: every
// field of AHalvrinPawn, AHalvrinNpcPawn and their two alliance structures as a
// script property, and an NPC script class whose events record each call.
//
// Each class's fields are one table, in script declaration order, that both the
// property declaration and the declaration check read.
#pragma once

#include <string>
#include <vector>

#include "AHalvrinNpcPawn.h"
#include "ScriptBuilder.h"

// One script field of a class or structure.
struct ScriptField
{
	const TCHAR* Name;
	EPropertyKind Kind;
	INT Offset;                   // byte offset; for a bool, that of its 32-bit word
	DWORD BitMask;                // CPT_Bool: the bool's bit in its word
	INT ArrayDim;                 // elements of a fixed-size array, else 1
	UStruct* (*Struct)();         // CPT_Struct: the structure
	EPropertyKind ElementKind;    // CPT_Array: the kind of its elements
	void (*SetBit)(BYTE* Object); // CPT_Bool: sets the bool in an object's memory
};

typedef std::vector<ScriptField> ScriptFieldTable;

// The own fields of each, in declaration order, bools resolved to word and bit.
const ScriptFieldTable& PawnScriptFields();
const ScriptFieldTable& NpcScriptFields();
const ScriptFieldTable& InitialAllianceInfoFields();
const ScriptFieldTable& AllianceInfoExFields();

// The script structures; built on first use.
UStruct* VectorStruct();
UStruct* RotatorStruct();
UStruct* InitialAllianceInfoStruct();
UStruct* AllianceInfoExStruct();

// Declares every table's fields as properties of its class, once per process.
void DeclarePawnScriptClasses();
// The property of the pawn classes named Name; the classes are declared first.
UProperty* PawnProperty(const TCHAR* Name);

// A new level of a game engine, in a package of the tests.
ULevel* MakeTestLevel();

// Script expressions of the variables inside a variable: Array[Index] of a
// fixed-size array, and Struct.Member of a structure.
ScriptCode ArrayElement(const ScriptCode& Array, const ScriptCode& Index);
ScriptCode StructMember(const ScriptCode& Struct, UProperty* Member);

// One call of an event of the NPC script class.
struct NpcEvent
{
	AHalvrinNpcPawn* Npc;
	std::u16string Name; // "EnableCloak", "ExtinguishFire" or "SpurtBlood"
	UBOOL bEnable;       // the parameter of EnableCloak; 0 for the others
};

// "TestNpcPawn", a script subclass of AHalvrinNpcPawn, with EnableCloak(bool),
// ExtinguishFire and SpurtBlood, each of which appends its call to NpcEvents; a
// class object of its own over the NPC's native layout.
class ATestNpcPawn : public AHalvrinNpcPawn
{
	DECLARE_CLASS(ATestNpcPawn, AHalvrinNpcPawn)

public:
	ATestNpcPawn() {}
};

// The class, its events declared.
UClass* TestNpcClass();
std::vector<NpcEvent>& NpcEvents();
// Adds the recording of an event to a script function being built; bEnable is its
// parameter, or null.
void RecordNpcEvent(ScriptBuilder& Event, const char16_t* Name, UProperty* bEnable);
