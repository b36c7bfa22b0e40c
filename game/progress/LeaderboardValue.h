#pragma once

// Leaderboard values live with the leaderboard manager in the online layer.
#include "online/LeaderboardValue.h"
