/*
 * Describes the pawn classes' script fields as tables and turns those tables into properties on
 * the engine's class and structure objects. A row starts from a macro, ResolveBools fills in the
 * word and bit of each bool, and DeclareFields hands the finished row to its owner. Tables,
 * structures and declarations sit in function-local statics, so each is made on the first call and
 * shared for the rest of the process; the engine's core must be up by then. The rest serves tests
 * that run script: bytecode for nested variables, levels, and an NPC class whose events append to
 * one shared list.
 */
#include "PawnScript.h"

#include <cassert>
#include <type_traits>

// 1 for a single value, the length of a fixed-size array.
template <class T>
constexpr INT FixedArrayDim()
{
	// std::extent_v is 0 for a type that is not an array, so that case becomes 1: float gives 1,
	// float[4] gives 4. Only the first dimension counts, so a two-dimensional member would lose
	// its second.
	return std::extent_v<T> ? INT(std::extent_v<T>) : 1;
}

// A row for a plain value, its initialisers in the order of ScriptField's members. decltype keeps
// a member's array type, so the same macro serves Float6 and a fixed-size array. CPT_Int near the
// end only fills ElementKind, which DeclareFields reads for CPT_Array alone.
#define SCRIPT_VALUE(Class, Member, Kind)                                                                              \
	ScriptField                                                                                                        \
	{                                                                                                                  \
		TEXT(#Member), Kind, INT(offsetof(Class, Member)), 0, FixedArrayDim<decltype(Class::Member)>(), nullptr,       \
		        CPT_Int, nullptr                                                                                       \
	}
// The row keeps the address of the function that returns the structure and does not call it, so
// filling a table builds no UStruct. DeclareFields makes the call when it needs the structure.
#define SCRIPT_STRUCT(Class, Member, StructOf)                                                                         \
	ScriptField                                                                                                        \
	{                                                                                                                  \
		TEXT(#Member), CPT_Struct, INT(offsetof(Class, Member)), 0, FixedArrayDim<decltype(Class::Member)>(),          \
		        &StructOf, CPT_Int, nullptr                                                                            \
	}
// A dynamic array is one member whatever it holds, so ArrayDim is fixed at 1 and the type of its
// contents goes into ElementKind.
#define SCRIPT_ARRAY(Class, Member, Element)                                                                           \
	ScriptField                                                                                                        \
	{                                                                                                                  \
		TEXT(#Member), CPT_Array, INT(offsetof(Class, Member)), 0, 1, nullptr, Element, nullptr                        \
	}
// offsetof cannot be applied to a bit-field, so the row carries a function that sets the bool
// instead. The lambda captures nothing and therefore converts to the plain pointer SetBit. Offset
// and BitMask are 0 until ResolveBools replaces them, so a table with bools must go through it
// before use.
#define SCRIPT_BOOL(Class, Member)                                                                                     \
	ScriptField                                                                                                        \
	{                                                                                                                  \
		TEXT(#Member), CPT_Bool, 0, 0, 1, nullptr, CPT_Int,                                                            \
		        [](BYTE* Object)                                                                                       \
		{                                                                                                              \
			((Class*)Object)->Member = 1;                                                                              \
		}                                                                                                              \
	}

// Makes a T in Memory as the engine makes one: a class through its internal
// constructor, a structure through its default constructor. Neither gives a field
// a value, so the memory keeps its bytes but for the class's virtual table.
template <class T>
static void ConstructIn(BYTE* Memory)
{
	// if constexpr drops the other branch at compile time, so a plain structure needs no
	// InternalConstructor. The caller supplies memory of T's size and alignment.
	if constexpr (std::is_base_of_v<UObject, T>)
		T::InternalConstructor(Memory);
	else
		new (Memory) T();
}

// Finds the word and bit of every bool by setting it in a T made in zeroed memory.
template <class T>
static ScriptFieldTable ResolveBools(ScriptFieldTable Fields)
{
	// Each T has its own pair of static buffers, aligned so that a T can be constructed in place.
	// The T made here is never destroyed; the next bool just clears the bytes and constructs
	// again.
	alignas(T) static BYTE Memory[sizeof(T)];
	// Holds the bytes as they were just before the bool was set.
	alignas(T) static BYTE Before[sizeof(T)];
	// The table came in by value, so the rows are changed in this copy, which is then returned.
	for (ScriptField& Field : Fields)
	{
		// Other kinds already have their offset from offsetof, and their SetBit is null.
		if (Field.Kind != CPT_Bool)
			continue;
		// Cleared for every bool: setting a bit that is already 1 would change nothing, and the
		// search below would find no word.
		std::memset(Memory, 0, sizeof(Memory));
		ConstructIn<T>(Memory);
		// Copied after construction, so that the virtual table pointer written by the constructor
		// is in both buffers and does not count as a difference.
		std::memcpy(Before, Memory, sizeof(Memory));
		Field.SetBit(Memory);
		// Walks the object in 32-bit words, the unit in which a bool's offset and mask are
		// expressed. The size of T has to be a multiple of 4 for the last read to stay inside the
		// buffers.
		for (size_t At = 0; At < sizeof(T); At += 4)
		{
			// Copied out with memcpy, which reads the bytes without treating the object as an
			// array of DWORD.
			DWORD Word, Was;
			std::memcpy(&Word, Memory + At, sizeof(Word));
			std::memcpy(&Was, Before + At, sizeof(Was));
			// If setting the bool turns the word at offset 8 from 0 into 4, the two differ there,
			// and the row gets Offset 8 and BitMask 4.
			if (Word != Was)
			{
				// x & (x - 1) clears the lowest set bit, so it is 0 only when at most one bit
				// changed: 4 & 3 is 0, while 6 & 5 is 4 and fails. A member that is a whole
				// integer passes too, since SetBit stores 1.
				assert(((Word ^ Was) & ((Word ^ Was) - 1)) == 0 && "a bool is one bit");
				Field.Offset = INT(At);
				Field.BitMask = Word ^ Was;
				// One bool lies in one word, so the first difference ends the search. Were there
				// none, Offset and BitMask would both stay 0.
				break;
			}
		}
	}
	return Fields;
}

// The returned reference stays valid for the whole process. A new field of AHalvrinPawn needs a
// row at its place in script order, because DeclareFields adds the properties in the order of the
// rows.
const ScriptFieldTable& PawnScriptFields()
{
	// The bools are resolved inside the static's initialiser, so no caller can see a row whose
	// mask is still 0.
	static const ScriptFieldTable Fields = ResolveBools<AHalvrinPawn>({
	        SCRIPT_ARRAY(AHalvrinPawn, Values1, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Text2, CPT_String),
	        SCRIPT_VALUE(AHalvrinPawn, Text3, CPT_String),
	        SCRIPT_VALUE(AHalvrinPawn, Text4, CPT_String),
	        SCRIPT_VALUE(AHalvrinPawn, Text5, CPT_String),
	        SCRIPT_VALUE(AHalvrinPawn, Float6, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Float7, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Float8, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Float9, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Float10, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Float11, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Float12, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Float13, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, Alliance, CPT_Name),
	        SCRIPT_STRUCT(AHalvrinPawn, Rotator15, RotatorStruct),
	        SCRIPT_BOOL(AHalvrinPawn, bFlag16_0),
	        SCRIPT_BOOL(AHalvrinPawn, bTargetable),
	        SCRIPT_BOOL(AHalvrinPawn, bFlag16_2),
	        SCRIPT_BOOL(AHalvrinPawn, bFlag16_3),
	        SCRIPT_BOOL(AHalvrinPawn, bFlag16_4),
	        SCRIPT_BOOL(AHalvrinPawn, bFlag16_5),
	        SCRIPT_BOOL(AHalvrinPawn, bMotionState),
	        SCRIPT_BOOL(AHalvrinPawn, bOnFire),
	        SCRIPT_VALUE(AHalvrinPawn, BurnTimer, CPT_Float),
	        SCRIPT_VALUE(AHalvrinPawn, BurnDuration, CPT_Float),
	        SCRIPT_STRUCT(AHalvrinPawn, Vector19, VectorStruct),
	        SCRIPT_VALUE(AHalvrinPawn, Floats20, CPT_Float),
	        SCRIPT_BOOL(AHalvrinPawn, bFlag21_0),
	        SCRIPT_BOOL(AHalvrinPawn, bFlag21_1),
	        SCRIPT_VALUE(AHalvrinPawn, Value22, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value23, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value24, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value25, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value26, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value27, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value28, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value29, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value30, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value31, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Value32, CPT_Int),
	        SCRIPT_VALUE(AHalvrinPawn, Name33, CPT_Name),
	        SCRIPT_VALUE(AHalvrinPawn, Name34, CPT_Name),
	});
	return Fields;
}

// Holds only the fields the NPC class adds; the inherited ones are in PawnScriptFields. Offsets
// still count from the start of the whole object, inherited part included. Float6, Float11,
// Value31, bFlag21_0 and bFlag21_1 are names in both tables, so a field is identified by its table
// and name together.
const ScriptFieldTable& NpcScriptFields()
{
	// The template argument must be the class named in the rows: each SetBit casts the buffer to
	// that class and writes into it.
	static const ScriptFieldTable Fields = ResolveBools<AHalvrinNpcPawn>({
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float1, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float2, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float3, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float4, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float5, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float6, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value7, CPT_Int),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Vector8, VectorStruct),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Vector9, VectorStruct),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Rotator10, RotatorStruct),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float11, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value12, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Byte13, CPT_Byte),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value14, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float15, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float16, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown1, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, TimedName, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, TimedNameTimer, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown2, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_1),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_2),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_3),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_4),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_5),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_6),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag21_7),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float22, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float23, CPT_Float),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Vector24, VectorStruct),
	        SCRIPT_VALUE(AHalvrinNpcPawn, LinkedCountdown, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag26_0),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Name27, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Name28, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Name29, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float30, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value31, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Name32, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float33, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float34, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Name35, CPT_Name),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, BlendTarget, VectorStruct),
	        SCRIPT_VALUE(AHalvrinNpcPawn, BlendTimeLeft, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bBleeds),
	        SCRIPT_VALUE(AHalvrinNpcPawn, BleedIntensity, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, BleedTimer, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, BleedDecayTime, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_1),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_2),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_3),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_4),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_5),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_6),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_7),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bNeutralIsFriendly),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_9),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_10),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_11),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_12),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_13),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_14),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_15),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_16),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_17),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_18),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag42_19),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float43, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag44_0),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float45, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float46, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float47, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float48, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_1),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_2),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_3),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_4),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_5),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_6),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_7),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_8),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_9),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_10),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_11),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_12),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_13),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_14),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_15),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_16),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_17),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_18),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_19),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_20),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_21),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_22),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_23),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag49_24),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Byte50, CPT_Byte),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_1),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_2),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_3),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_4),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_5),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_6),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_7),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_8),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_9),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_10),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_11),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_12),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag51_13),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float52, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float53, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value54, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float55, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, AgitationDecayRate, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, AgitationTimer, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, AgitationCheckTimer, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown3, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, StopwatchLimit, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, FearDecayRate, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, FearTimer, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, FearLevel, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float64, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float65, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float66, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float67, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float68, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float69, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float70, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value71, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float72, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown4, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, LinkedTime, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown5, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown6, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float77, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float78, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag79_0),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float80, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bVanishWhenUnseen),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, InitialAlliances, InitialAllianceInfoStruct),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Alliances, AllianceInfoExStruct),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bInvertAlliances),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float85, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float86, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float87, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float88, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value89, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value90, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value91, CPT_Int),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_1),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_2),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_3),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_4),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_5),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_6),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_7),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_8),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_9),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_10),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag92_11),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Vector93, VectorStruct),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_1),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_2),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_3),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_4),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_5),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_6),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag94_7),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value95, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float96, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag97_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag97_1),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag97_2),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bMotionStateEnded),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag97_4),
	        SCRIPT_VALUE(AHalvrinNpcPawn, MotionStateKind, CPT_Byte),
	        SCRIPT_VALUE(AHalvrinNpcPawn, MotionStateSubKind, CPT_Byte),
	        SCRIPT_VALUE(AHalvrinNpcPawn, MotionStateData, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown7, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown8, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, MotionStateTimer, CPT_Float),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Vector104, VectorStruct),
	        SCRIPT_STRUCT(AHalvrinNpcPawn, Vector105, VectorStruct),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value106, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float107, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float108, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown9, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Name110, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Name111, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown10, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Stopwatch, CPT_Float),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag114_0),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bHasCloak),
	        SCRIPT_BOOL(AHalvrinNpcPawn, bFlag114_2),
	        SCRIPT_VALUE(AHalvrinNpcPawn, CloakThreshold, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Countdown11, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float117, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value118, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value119, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Value120, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Carcasses, CPT_Name),
	        SCRIPT_VALUE(AHalvrinNpcPawn, CarcassCount, CPT_Int),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float123, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float124, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float125, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float126, CPT_Float),
	        SCRIPT_VALUE(AHalvrinNpcPawn, Float127, CPT_Float),
	});
	return Fields;
}

// Without a bool in the table, ResolveBools returns the rows as they came and constructs nothing.
const ScriptFieldTable& InitialAllianceInfoFields()
{
	static const ScriptFieldTable Fields = ResolveBools<FInitialAllianceInfo>({
	        SCRIPT_VALUE(FInitialAllianceInfo, Alliance, CPT_Name),
	        SCRIPT_VALUE(FInitialAllianceInfo, Value2, CPT_Int),
	        SCRIPT_VALUE(FInitialAllianceInfo, Value3, CPT_Int),
	});
	return Fields;
}

// Offsets count from the start of one FAllianceInfoEx, not from the pawn that contains it. Only
// bNoDecay needs resolving.
const ScriptFieldTable& AllianceInfoExFields()
{
	static const ScriptFieldTable Fields = ResolveBools<FAllianceInfoEx>({
	        SCRIPT_VALUE(FAllianceInfoEx, Alliance, CPT_Name),
	        SCRIPT_VALUE(FAllianceInfoEx, Standing, CPT_Float),
	        SCRIPT_VALUE(FAllianceInfoEx, Agitation, CPT_Float),
	        SCRIPT_BOOL(FAllianceInfoEx, bNoDecay),
	});
	return Fields;
}

// Does not check for properties already present: a second call with the same owner would add them
// all again, so every caller runs it from a static initialiser.
static void DeclareFields(UStruct* Owner, const ScriptFieldTable& Fields)
{
	// The switch has no default, so a row of a kind not listed here would be passed over without a
	// property.
	for (const ScriptField& Field : Fields)
		switch (Field.Kind)
		{
		case CPT_Bool:
			// A bool needs its mask beside the offset, since several bools can share one word.
			// ArrayDim is not passed on.
			Owner->AddBoolProperty(Field.Name, Field.Offset, Field.BitMask);
			break;
		case CPT_Struct:
			// Field.Struct() builds the structure on the first request, so it has all its own
			// properties before the pawn's property refers to it.
			Owner->AddStructProperty(Field.Name, Field.Offset, Field.Struct(), Field.ArrayDim);
			break;
		case CPT_Array:
			// The array's contents are described by a property of their own, at offset 0 because
			// it is relative to the start of an element.
			Owner->AddArrayProperty(
			        Field.Name, Field.Offset, new UProperty(FName(TEXT("Element"), FNAME_Add), Field.ElementKind, 0));
			break;
		// These kinds are fully described by kind, offset and length, so they share one call.
		case CPT_Byte:
		case CPT_Int:
		case CPT_Float:
		case CPT_Object:
		case CPT_Name:
		case CPT_String:
			Owner->AddProperty(Field.Name, Field.Kind, Field.Offset, Field.ArrayDim);
			break;
		}
}

// Each call makes another UStruct, even for a name used before; the functions below keep theirs in
// a static so that every property refers to the same one. Size is the native sizeof, trailing
// padding included, which is the distance between neighbours in a native array.
static UStruct* MakeStruct(const TCHAR* Name, INT Size, const ScriptFieldTable& Fields)
{
	// FNAME_Add enters the name if it is not known yet.
	UStruct* Struct = new (UObject::GetTransientPackage(), FName(Name, FNAME_Add)) UStruct(nullptr, Size);
	DeclareFields(Struct, Fields);
	return Struct;
}

UStruct* VectorStruct()
{
	// The rows go in without ResolveBools, which is enough because none of them is a bool.
	static UStruct* Struct = MakeStruct(TEXT("Vector"), sizeof(FVector),
	        {SCRIPT_VALUE(FVector, X, CPT_Float), SCRIPT_VALUE(FVector, Y, CPT_Float),
	                SCRIPT_VALUE(FVector, Z, CPT_Float)});
	return Struct;
}

UStruct* RotatorStruct()
{
	// The three parts are declared as integers, unlike the floats of a vector.
	static UStruct* Struct = MakeStruct(TEXT("Rotator"), sizeof(FRotator),
	        {SCRIPT_VALUE(FRotator, Pitch, CPT_Int), SCRIPT_VALUE(FRotator, Yaw, CPT_Int),
	                SCRIPT_VALUE(FRotator, Roll, CPT_Int)});
	return Struct;
}

UStruct* InitialAllianceInfoStruct()
{
	// The table's own static is initialised inside this one, on the first call. That nesting is
	// sound because the table never asks for the structure in return.
	static UStruct* Struct =
	        MakeStruct(TEXT("InitialAllianceInfo"), sizeof(FInitialAllianceInfo), InitialAllianceInfoFields());
	return Struct;
}

UStruct* AllianceInfoExStruct()
{
	// bNoDecay already has its word and bit when MakeStruct reads the table.
	static UStruct* Struct = MakeStruct(TEXT("AllianceInfoEx"), sizeof(FAllianceInfoEx), AllianceInfoExFields());
	return Struct;
}

// May be called from several places and in any order: PawnProperty and TestNpcClass both do so
// before they rely on the properties.
void DeclarePawnScriptClasses()
{
	// The lambda runs as the static's initialiser, so the language guarantees a single run. Its
	// result exists only to give the static a value.
	static const bool bDeclared = []
	{
		DeclareFields(AHalvrinPawn::StaticClass(), PawnScriptFields());
		DeclareFields(AHalvrinNpcPawn::StaticClass(), NpcScriptFields());
		return true;
	}();
	(void)bDeclared;
}

// The lookup begins at the NPC class, the more derived of the two. Name must be spelt as the C++
// member is, since the macros make the property name from it.
UProperty* PawnProperty(const TCHAR* Name)
{
	// Has to come first: FNAME_Find looks a name up without adding it, and the declaration is what
	// enters the field names.
	DeclarePawnScriptClasses();
	UProperty* Property = AHalvrinNpcPawn::StaticClass()->FindProperty(FName(Name, FNAME_Find));
	// Stops a test at a misspelt name. In a build with NDEBUG the check is gone and the caller
	// receives null.
	assert(Property && "a property of the pawn classes");
	return Property;
}

// The index comes before the array in the bytecode, the reverse of the parameters. With an index
// and an array expression of 5 bytes each the result has 11: the token at 0, the index at 1 to 5,
// the array at 6 to 10.
ScriptCode ArrayElement(const ScriptCode& Array, const ScriptCode& Index)
{
	// Braces make this a list of one element, the token; the rest is appended.
	ScriptCode Code{EX_ArrayElement};
	Code.insert(Code.end(), Index.begin(), Index.end());
	Code.insert(Code.end(), Array.begin(), Array.end());
	return Code;
}

// The layout is the token, the member's Id as a raw INT, then the expression for the structure. A
// structure expression of 5 bytes gives 10 in all when INT has 4. Member should belong to the
// structure that Struct yields; nothing here checks it.
ScriptCode StructMember(const ScriptCode& Struct, UProperty* Member)
{
	// Parentheses set the size, so room for the token and the Id exists before they are written.
	ScriptCode Code(1 + sizeof(INT));
	Code[0] = EX_StructMember;
	// Position 1 is not aligned for an INT, so the Id is copied as bytes, in the machine's own
	// byte order.
	std::memcpy(&Code[1], &Member->Id, sizeof(INT));
	Code.insert(Code.end(), Struct.begin(), Struct.end());
	return Code;
}

// The package and the engine are made once and shared by all test levels; only the level is new on
// each call. State that a test leaves on the engine is therefore seen by later levels in the same
// process.
ULevel* MakeTestLevel()
{
	static UPackage* Package = UObject::CreatePackage(nullptr, TEXT("PawnTests"));
	static UGameEngine* Engine = ConstructObject<UGameEngine>(UGameEngine::StaticClass());
	return new (Package) ULevel(Engine);
}

// One list for the whole process, returned by reference so that tests can read and clear it.
// Nothing here empties it: a test that counts events should clear it first, or it also sees those
// of earlier tests.
std::vector<NpcEvent>& NpcEvents()
{
	static std::vector<NpcEvent> Events;
	return Events;
}

// The hook outlives this call and keeps Name as a pointer, so Name must stay valid as long as the
// function can be called; a string literal does.
void RecordNpcEvent(ScriptBuilder& Event, const char16_t* Name, UProperty* bEnable)
{
	Event.Hook(
	        [Name, bEnable](UObject* Object, FFrame& Stack)
	        {
		        // The parameter is one bit of a word in the call's locals. With the word 5, mask 4
		        // gives 1 and mask 2 gives 0. A null bEnable ends the test before anything is
		        // read, and the event records 0.
		        UBOOL bValue = bEnable && (*(DWORD*)(Stack.Locals + bEnable->Offset) & bEnable->BitMask) ? 1 : 0;
		        // The cast is unchecked, so the hook belongs only on events of NPC classes. The
		        // text of Name is copied into the record here.
		        NpcEvents().push_back({(AHalvrinNpcPawn*)Object, Name, bValue});
	        });
}

// Supplies, in this one source file, the definitions behind the header's DECLARE_CLASS.
IMPLEMENT_CLASS(ATestNpcPawn, CLASS_Config, "HalvrinTests")

UClass* TestNpcClass()
{
	// The events are declared on first use, once the object system is up.
	static const bool bDeclared = []
	{
		// The inherited fields are declared before the events, so whoever holds the finished class
		// finds both.
		DeclarePawnScriptClasses();
		ScriptBuilder Cloak(ATestNpcPawn::StaticClass(), TEXT("EnableCloak"));
		// Param is an argument and so runs before RecordNpcEvent's body: the hook captures a
		// parameter that already exists.
		RecordNpcEvent(Cloak, u"EnableCloak", Cloak.Param(TEXT("bEnable"), CPT_Bool));
		// Called last, once the parameter and the hook are both in place.
		Cloak.Finish();
		// The loop variable ends with each pass, but the literals it points to last for the whole
		// program, as the hooks require.
		for (const char16_t* Name : {u"ExtinguishFire", u"SpurtBlood"})
		{
			ScriptBuilder Event(ATestNpcPawn::StaticClass(), Name);
			// These events take no parameter, hence the null.
			RecordNpcEvent(Event, Name, nullptr);
			Event.Finish();
		}
		return true;
	}();
	(void)bDeclared;
	// Every call returns the same class object; only the first one adds events to it.
	return ATestNpcPawn::StaticClass();
}
