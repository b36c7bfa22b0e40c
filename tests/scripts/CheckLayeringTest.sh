#!/bin/sh
# The layering check passes on the checkout, and fails on a small tree with upward includes, naming each file
# and include (across the engine's folders, between the game's folders, and a game folder outside the order)
# while the includes that follow the order pass.
set -u
check="$1/scripts/check-layering"
fail() { echo "CheckLayeringTest: $*"; exit 1; }

"$check" "$1" || fail "the checkout does not pass"

tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
mkdir -p "$tree/core/files" "$tree/game/player" "$tree/game/weapons" "$tree/game/app/spine" "$tree/game/arena"
printf '#include "core/text/String.h"\n#include "engine/Engine.h"\n' >"$tree/core/files/Upward.h"
printf '#include "game/weapons/Weapon.h"\n  #  include "game/app/spine/CorvaneGameApp.h"\n' >"$tree/game/player/Upward.cpp"
printf '#include "game/settings/WeaponSettings.h"\n#include "game/characters/Character.h"\n#include "online/NetworkManager.h"\n' \
  >"$tree/game/weapons/Downward.cpp"
printf '#include "game/player/Player.h"\n' >"$tree/game/app/spine/Downward.cpp"
printf '#pragma once\n' >"$tree/game/arena/Arena.h"

out="$("$check" "$tree" 2>&1)" && fail "the tree with upward includes passes: $out"
echo "$out"
echo "$out" | grep -q 'core/files/Upward.h:2: includes "engine/Engine.h"' || fail "the engine include is not named"
echo "$out" | grep -q 'game/player/Upward.cpp:2: includes "game/app/spine/CorvaneGameApp.h"' ||
  fail "the game include is not named"
echo "$out" | grep -q 'game/arena/Arena.h' || fail "the folder outside the order is not named"
echo "$out" | grep -q 'Downward\|String.h\|Weapon.h' && fail "an include that follows the order is named"

# A pending include passes while it occurs, and fails once it is gone.
mkdir -p "$tree/scripts"
rm "$tree/core/files/Upward.h" "$tree/game/arena/Arena.h"
echo 'game/player/Upward.cpp game/app/spine/CorvaneGameApp.h' >"$tree/scripts/layering-pending.txt"
"$check" "$tree" || fail "a pending include fails"
printf '#include "game/weapons/Weapon.h"\n' >"$tree/game/player/Upward.cpp"
out="$("$check" "$tree" 2>&1)" && fail "a pending include that is gone passes"
echo "$out" | grep -q 'pending include "game/app/spine/CorvaneGameApp.h" is gone' || fail "the gone include is not named"
echo "CheckLayeringTest: passed"
