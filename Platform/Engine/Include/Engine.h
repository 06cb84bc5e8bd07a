// The engine's Engine module, as far as the package uses it. Each class or family of classes has a
// header of its own; this one brings them all in.
#pragma once

#include "EngineTypes.h"
#include "UnActor.h"
#include "UnAudio.h"
#include "UnClient.h"
#include "UnCollision.h"
#include "UnController.h"
#include "UnEngine.h"
#include "UnGame.h"
#include "UnLevel.h"
#include "UnMaterial.h"
#include "UnMesh.h"
#include "UnModel.h"
#include "UnPawn.h"
#include "UnRenDev.h"
#include "UnStaticMesh.h"
#include "UnTex.h"
#include "UnZone.h"
