#pragma once

#include "game/ai/RobotBehaviorAerialPatrol.h"
#include "game/ai/RobotBehaviorBlimp.h"
#include "game/ai/RobotBehaviorCharger.h"
#include "game/ai/RobotBehaviorDriller.h"
#include "game/ai/RobotBehaviorFatboy.h"
#include "game/ai/RobotBehaviorGorilla.h"
#include "game/ai/RobotBehaviorOverlord.h"
#include "game/ai/RobotBehaviorShooter.h"
#include "game/ai/RobotBehaviorSixPack.h"
#include "game/ai/RobotBehaviorSuppressor.h"
#include "game/ai/RobotBehaviorTurret.h"
#include "game/robots/RobotBehavior.h"
