#!/bin/sh
# Runs the game twice, headless, as two platform users who are friends: the host opens its lobby and invites
# the other, whose game enters the lobby and joins the host over loopback. Every wait is bounded.
game="$1"
work=$(mktemp -d)
trap 'kill "$host_pid" 2>/dev/null; rm -rf "$work"' EXIT INT TERM
export XDG_DATA_HOME="$work/user-data"

"$game" -Host -Port=0 -SteamId=11 -SteamName=Hosting -SteamFriends=12 -Invite=12 -frames=100000 \
  > "$work/host.log" 2>&1 &
host_pid=$!

invited=""
for _ in $(seq 1 600); do
  grep -q "^Kestrum: 76561197960265740 was invited$" "$work/host.log" && invited=yes && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$invited" ]; then
  echo "the host did not invite"; cat "$work/host.log"; exit 1
fi
port=$(sed -n 's/^Kestrum: hosting on port \([0-9][0-9]*\)$/\1/p' "$work/host.log" | head -n 1)

# The guest's -AcceptInvites answers the invitation's question with yes.
"$game" -SteamId=12 -SteamName=Guest -SteamFriends=11 -AcceptInvites -frames=120 > "$work/client.log" 2>&1
client_code=$?

kill -TERM "$host_pid"
wait "$host_pid"
host_code=$?

echo "--- host"; cat "$work/host.log"; echo "--- client"; cat "$work/client.log"
[ "$client_code" -eq 0 ] || { echo "the client exited with $client_code"; exit 1; }
[ "$host_code" -eq 0 ] || { echo "the host exited with $host_code"; exit 1; }
grep -q "^Kestrum: lobby \"Hosting's lobby\" open$" "$work/host.log" || { echo "the host opened no lobby"; exit 1; }
grep -q "^Kestrum: in the lobby \"Hosting's lobby\"$" "$work/client.log" || { echo "the client is not in the lobby"; exit 1; }
grep -q "^Kestrum: connected to the host at 127.0.0.1|$port$" "$work/client.log" || { echo "the invitation did not join"; exit 1; }
grep -q "^Kestrum: a client connected from 127.0.0.1|" "$work/host.log" || { echo "the host saw no client"; exit 1; }
echo "the invitation joined the host on port $port"
