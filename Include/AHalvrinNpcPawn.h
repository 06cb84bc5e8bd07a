// The game's NPC: a pawn with an alliance table, a memory of four carcasses, fear
// and agitation that decay, a set of timers, and a per-frame update that runs them
// and raises the script events of the cloak, burning and bleeding. Field names
// follow the convention of AHalvrinPawn.h.
#pragma once

#include "AHalvrinPawn.h"

// The verdict of an alliance query; a byte in script.
enum EAllianceType : BYTE
{
	ALLIANCE_Friendly = 0,
	ALLIANCE_Neutral = 1,
	ALLIANCE_Hostile = 2,
};

// An entry of InitialAlliances. The constructor constructs only the name, and that
// without a value, so that an entry in an object keeps its class default; a copy
// copies every byte, an assignment member by member.
struct HALVRIN_API FInitialAllianceInfo
{
	FName Alliance; // the alliance the entry is about
	INT Value2;     // script only
	INT Value3;     // script only

	FInitialAllianceInfo();
	FInitialAllianceInfo(const FInitialAllianceInfo& Other) = default;
	FInitialAllianceInfo& operator=(const FInitialAllianceInfo& Other);
};

// An entry of the alliance table, constructed and copied as FInitialAllianceInfo.
struct HALVRIN_API FAllianceInfoEx
{
	FName Alliance;     // the alliance the entry is about; None marks an empty entry
	FLOAT Standing;     // below 0 hostile, above 0 friendly, 0 neutral
	FLOAT Agitation;    // 1.0 or more is hostile whatever the standing; decays over time
	DWORD bNoDecay : 1; // the entry's Agitation never decays

	FAllianceInfoEx();
	FAllianceInfoEx(const FAllianceInfoEx& Other) = default;
	FAllianceInfoEx& operator=(const FAllianceInfoEx& Other);
};

#if defined(__i386__)
static_assert(sizeof(FInitialAllianceInfo) == 12, "FInitialAllianceInfo has the script struct's size");
static_assert(sizeof(FAllianceInfoEx) == 16, "FAllianceInfoEx has the script struct's size");
#endif

class HALVRIN_API AHalvrinNpcPawn : public AHalvrinPawn
{
	DECLARE_HALVRIN_CLASS(AHalvrinNpcPawn, AHalvrinPawn)

public:
	enum
	{
		AllianceCount = 16, // entries of Alliances
		CarcassSlots = 4,   // entries of Carcasses: a fifth carcass is not remembered
	};

	FLOAT Float1;                 // script only
	FLOAT Float2;                 // script only
	FLOAT Float3;                 // script only
	FLOAT Float4;                 // script only
	FLOAT Float5;                 // script only
	FLOAT Float6;                 // script only
	INT Value7;                   // script only
	FVector Vector8;              // script only
	FVector Vector9;              // script only
	FRotator Rotator10;           // script only
	FLOAT Float11;                // script only
	INT Value12;                  // script only
	BYTE Byte13;                  // script only
	INT Value14;                  // script only
	FLOAT Float15;                // script only
	FLOAT Float16;                // script only
	FLOAT Countdown1;             // plain countdown
	FName TimedName{E_NoInit};    // set to None when TimedNameTimer runs out
	FLOAT TimedNameTimer;         // countdown of TimedName
	FLOAT Countdown2;             // plain countdown
	DWORD bFlag21_0 : 1;          // script only
	DWORD bFlag21_1 : 1;          // script only
	DWORD bFlag21_2 : 1;          // script only
	DWORD bFlag21_3 : 1;          // script only
	DWORD bFlag21_4 : 1;          // script only
	DWORD bFlag21_5 : 1;          // script only
	DWORD bFlag21_6 : 1;          // script only
	DWORD bFlag21_7 : 1;          // script only
	FLOAT Float22;                // script only
	FLOAT Float23;                // script only
	FVector Vector24;             // script only
	FLOAT LinkedCountdown;        // counts down while the pawn is linked to its anchor
	DWORD bFlag26_0 : 1;          // script only
	FName Name27{E_NoInit};       // script only
	FName Name28{E_NoInit};       // script only
	FName Name29{E_NoInit};       // script only
	FLOAT Float30;                // script only
	INT Value31;                  // script only
	FName Name32{E_NoInit};       // script only
	FLOAT Float33;                // script only
	FLOAT Float34;                // script only
	FName Name35{E_NoInit};       // script only
	FVector BlendTarget;          // the value toward which the NPC update blends the actor's PrePivot
	FLOAT BlendTimeLeft;          // seconds left of that blend
	DWORD bBleeds : 1;            // the NPC can bleed
	FLOAT BleedIntensity;         // 0 to 1 when used; higher bleeds faster
	FLOAT BleedTimer;             // seconds accumulated toward the next SpurtBlood
	FLOAT BleedDecayTime;         // seconds in which an intensity of 1 runs down to 0
	DWORD bFlag42_0 : 1;          // script only
	DWORD bFlag42_1 : 1;          // script only
	DWORD bFlag42_2 : 1;          // script only
	DWORD bFlag42_3 : 1;          // script only
	DWORD bFlag42_4 : 1;          // script only
	DWORD bFlag42_5 : 1;          // script only
	DWORD bFlag42_6 : 1;          // script only
	DWORD bFlag42_7 : 1;          // script only
	DWORD bNeutralIsFriendly : 1; // neutral alliances count as friendly
	DWORD bFlag42_9 : 1;          // script only
	DWORD bFlag42_10 : 1;         // script only
	DWORD bFlag42_11 : 1;         // script only
	DWORD bFlag42_12 : 1;         // script only
	DWORD bFlag42_13 : 1;         // script only
	DWORD bFlag42_14 : 1;         // script only
	DWORD bFlag42_15 : 1;         // script only
	DWORD bFlag42_16 : 1;         // script only
	DWORD bFlag42_17 : 1;         // script only
	DWORD bFlag42_18 : 1;         // script only
	DWORD bFlag42_19 : 1;         // script only
	FLOAT Float43;                // script only
	DWORD bFlag44_0 : 1;          // script only
	FLOAT Float45;                // script only
	FLOAT Float46;                // script only
	FLOAT Float47;                // script only
	FLOAT Float48;                // script only
	DWORD bFlag49_0 : 1;          // script only
	DWORD bFlag49_1 : 1;          // script only
	DWORD bFlag49_2 : 1;          // script only
	DWORD bFlag49_3 : 1;          // script only
	DWORD bFlag49_4 : 1;          // script only
	DWORD bFlag49_5 : 1;          // script only
	DWORD bFlag49_6 : 1;          // script only
	DWORD bFlag49_7 : 1;          // script only
	DWORD bFlag49_8 : 1;          // script only
	DWORD bFlag49_9 : 1;          // script only
	DWORD bFlag49_10 : 1;         // script only
	DWORD bFlag49_11 : 1;         // script only
	DWORD bFlag49_12 : 1;         // script only
	DWORD bFlag49_13 : 1;         // script only
	DWORD bFlag49_14 : 1;         // script only
	DWORD bFlag49_15 : 1;         // script only
	DWORD bFlag49_16 : 1;         // script only
	DWORD bFlag49_17 : 1;         // script only
	DWORD bFlag49_18 : 1;         // script only
	DWORD bFlag49_19 : 1;         // script only
	DWORD bFlag49_20 : 1;         // script only
	DWORD bFlag49_21 : 1;         // script only
	DWORD bFlag49_22 : 1;         // script only
	DWORD bFlag49_23 : 1;         // script only
	DWORD bFlag49_24 : 1;         // script only
	BYTE Byte50;                  // script only
	DWORD : 0;                    // the flags take a word of their own, as the engine's compiler lays them out
	DWORD bFlag51_0 : 1;          // script only
	DWORD bFlag51_1 : 1;          // script only
	DWORD bFlag51_2 : 1;          // script only
	DWORD bFlag51_3 : 1;          // script only
	DWORD bFlag51_4 : 1;          // script only
	DWORD bFlag51_5 : 1;          // script only
	DWORD bFlag51_6 : 1;          // script only
	DWORD bFlag51_7 : 1;          // script only
	DWORD bFlag51_8 : 1;          // script only
	DWORD bFlag51_9 : 1;          // script only
	DWORD bFlag51_10 : 1;         // script only
	DWORD bFlag51_11 : 1;         // script only
	DWORD bFlag51_12 : 1;         // script only
	DWORD bFlag51_13 : 1;         // script only
	FLOAT Float52;                // script only
	FLOAT Float53;                // script only
	INT Value54;                  // script only
	FLOAT Float55;                // script only
	FLOAT AgitationDecayRate;     // agitation lost per second
	FLOAT AgitationTimer;         // hold-off seconds before agitation decays
	FLOAT AgitationCheckTimer;    // countdown kept by the agitation update, read by script
	FLOAT Countdown3;             // plain countdown
	FLOAT StopwatchLimit;         // the limit of Stopwatch
	FLOAT FearDecayRate;          // fear lost per second
	FLOAT FearTimer;              // hold-off seconds before fear decays
	FLOAT FearLevel;              // never below 0 after an update
	FLOAT Float64;                // script only
	FLOAT Float65;                // script only
	FLOAT Float66;                // script only
	FLOAT Float67;                // script only
	FLOAT Float68;                // script only
	FLOAT Float69;                // script only
	FLOAT Float70;                // script only
	INT Value71;                  // script only
	FLOAT Float72;                // script only
	FLOAT Countdown4;             // decremented on every update
	FLOAT LinkedTime;             // seconds for which the pawn has been linked to its anchor
	FLOAT Countdown5;             // plain countdown
	FLOAT Countdown6;             // plain countdown
	FLOAT Float77;                // script only
	FLOAT Float78;                // script only
	DWORD bFlag79_0 : 1;          // script only
	FLOAT Float80;                // script only
	DWORD bVanishWhenUnseen : 1;  // the NPC update destroys the NPC once it has gone unseen long enough
	FInitialAllianceInfo InitialAlliances[8]; // script only
	FAllianceInfoEx Alliances[AllianceCount]; // the alliance table
	DWORD bInvertAlliances : 1;               // inverts the alliance verdict
	FLOAT Float85;                            // script only
	FLOAT Float86;                            // script only
	FLOAT Float87;                            // script only
	FLOAT Float88;                            // script only
	INT Value89;                              // script only
	INT Value90;                              // script only
	INT Value91;                              // script only
	DWORD bFlag92_0 : 1;                      // script only
	DWORD bFlag92_1 : 1;                      // script only
	DWORD bFlag92_2 : 1;                      // script only
	DWORD bFlag92_3 : 1;                      // script only
	DWORD bFlag92_4 : 1;                      // script only
	DWORD bFlag92_5 : 1;                      // script only
	DWORD bFlag92_6 : 1;                      // script only
	DWORD bFlag92_7 : 1;                      // script only
	DWORD bFlag92_8 : 1;                      // script only
	DWORD bFlag92_9 : 1;                      // script only
	DWORD bFlag92_10 : 1;                     // script only
	DWORD bFlag92_11 : 1;                     // script only
	FVector Vector93;                         // script only
	DWORD bFlag94_0 : 1;                      // script only
	DWORD bFlag94_1 : 1;                      // script only
	DWORD bFlag94_2 : 1;                      // script only
	DWORD bFlag94_3 : 1;                      // script only
	DWORD bFlag94_4 : 1;                      // script only
	DWORD bFlag94_5 : 1;                      // script only
	DWORD bFlag94_6 : 1;                      // script only
	DWORD bFlag94_7 : 1;                      // script only
	INT Value95;                              // script only
	FLOAT Float96;                            // script only
	DWORD bFlag97_0 : 1;                      // script only
	DWORD bFlag97_1 : 1;                      // script only
	DWORD bFlag97_2 : 1;                      // script only
	DWORD bMotionStateEnded : 1;              // set when the NPC update ends a motion state
	DWORD bFlag97_4 : 1;                      // script only
	DWORD : 0;               // the flags take a word of their own, as the engine's compiler lays them out
	BYTE MotionStateKind;    // a motion state of kind 0 ends at the next update
	BYTE MotionStateSubKind; // reset to 0 when a motion state ends
	INT MotionStateData;     // reset to 0 when a motion state ends
	FLOAT Countdown7;        // plain countdown
	FLOAT Countdown8;        // plain countdown
	FLOAT MotionStateTimer;  // plain countdown; 0 when a motion state ends
	FVector Vector104;       // script only
	FVector Vector105;       // script only
	INT Value106;            // script only
	FLOAT Float107;          // script only
	FLOAT Float108;          // script only
	FLOAT Countdown9;        // plain countdown
	FName Name110{E_NoInit}; // script only
	FName Name111{E_NoInit}; // script only
	FLOAT Countdown10;       // plain countdown
	FLOAT Stopwatch;         // counts up while 0 or more; -1 is stopped
	DWORD bFlag114_0 : 1;    // script only
	DWORD bHasCloak : 1;     // the NPC update raises EnableCloak
	DWORD bFlag114_2 : 1;    // script only
	INT CloakThreshold;      // EnableCloak gets true while health is at or below it
	FLOAT Countdown11;       // plain countdown
	FLOAT Float117;          // script only
	INT Value118;            // script only
	INT Value119;            // script only
	INT Value120;            // script only
	FName Carcasses[CarcassSlots]{E_NoInit, E_NoInit, E_NoInit, E_NoInit}; // carcass names remembered by AddCarcass
	INT CarcassCount; // Carcasses in use, 0 to 4 (script may write any value)
	FLOAT Float123;   // script only
	FLOAT Float124;   // script only
	FLOAT Float125;   // script only
	FLOAT Float126;   // script only
	FLOAT Float127;   // script only

	// The engine's actor tick: the NPC's own update first, unless the gate keeps it
	// closed, then the engine's.
	UBOOL Tick(FLOAT DeltaTime, ELevelTick TickType) override;

	// Alliance queries and carcass memory. A null pawn is neutral and no enemy.
	EAllianceType GetAllianceType(FName AllianceName);
	EAllianceType GetPawnAllianceType(AHalvrinPawn* QueryPawn);
	UBOOL IsValidEnemy(AHalvrinPawn* TestEnemy, INT bCheckAlliance);
	UBOOL HaveSeenCarcass(FName CarcassName);
	void AddCarcass(FName CarcassName);

	// Steps of the update.
	UBOOL InStasis();
	void UpdateAgitation(FLOAT DeltaTime);
	void UpdateFear(FLOAT DeltaTime);

	void execAddCarcass(FFrame& Stack, void* const Result);
	void execHaveSeenCarcass(FFrame& Stack, void* const Result);
	void execGetPawnAllianceType(FFrame& Stack, void* const Result);
	void execGetAllianceType(FFrame& Stack, void* const Result);
	void execIsValidEnemy(FFrame& Stack, void* const Result);

protected:
	AHalvrinNpcPawn();

private:
	// Steps 1 to 16 of the update; false when the NPC vanished.
	bool UpdateOwnState(FLOAT DeltaTime);
	void UpdateTimers(FLOAT DeltaTime);
	void UpdateBleeding(FLOAT DeltaTime);
	// Raises the script event of that name, found anew on every call.
	void RaiseEvent(const TCHAR* EventName, void* Parms);
};
