#!/bin/sh
# Runs the game twice, headless: a host on a port the system chooses and a client that joins it over
# loopback. Passes when the client connects, loads the level the host named and reports it, both log the same
# session-player records and the host sees the client come and go. Every wait is bounded.
game="$1"
work=$(mktemp -d)
trap 'kill "$host_pid" 2>/dev/null; rm -rf "$work"' EXIT INT TERM

"$game" -Host -Port=0 -frames=100000 > "$work/host.log" 2>&1 &
host_pid=$!

port=""
for _ in $(seq 1 600); do
  port=$(sed -n 's/^Kestrum: hosting on port \([0-9][0-9]*\)$/\1/p' "$work/host.log" | head -n 1)
  [ -n "$port" ] && break
  kill -0 "$host_pid" 2>/dev/null || break
  sleep 0.1
done
if [ -z "$port" ]; then
  echo "the host did not start hosting"; cat "$work/host.log"; exit 1
fi

"$game" "-Join=127.0.0.1:$port" -frames=90 > "$work/client.log" 2>&1
client_code=$?

left=""
for _ in $(seq 1 300); do
  grep -q "^Kestrum: 127.0.0.1|[0-9]* left$" "$work/host.log" && left=yes && break
  sleep 0.1
done
kill -TERM "$host_pid"
wait "$host_pid"
host_code=$?

echo "--- host"; cat "$work/host.log"; echo "--- client"; cat "$work/client.log"
[ "$client_code" -eq 0 ] || { echo "the client exited with $client_code"; exit 1; }
[ "$host_code" -eq 0 ] || { echo "the host exited with $host_code"; exit 1; }
grep -q "^Kestrum: connected to the host at 127.0.0.1|$port$" "$work/client.log" || { echo "the client did not connect"; exit 1; }
grep -q "^Kestrum: a client connected from 127.0.0.1|" "$work/host.log" || { echo "the host saw no client"; exit 1; }
[ -n "$left" ] || { echo "the host did not see the client leave"; exit 1; }
# The client loads the level the host named and reports it; the host takes the report.
level=$(sed -n 's/^Corvane: level "\(.*\)" loaded .*$/\1/p' "$work/host.log" | head -n 1)
[ -n "$level" ] || { echo "the host loaded no level"; exit 1; }
grep -q "^Corvane: level \"$level\" loaded" "$work/client.log" || { echo "the client did not load \"$level\""; exit 1; }
grep -q "^Kestrum: machine [0-9a-f]* loaded \"$level\"$" "$work/host.log" || { echo "the host had no level report"; exit 1; }

# Both sides log each session-player record as it changes; every line the client logged, the host logged too.
grep "^Kestrum: session player " "$work/client.log" | sort -u > "$work/client.players"
grep "^Kestrum: session player " "$work/host.log" | sort -u > "$work/host.players"
grep -q "slot" "$work/client.players" || { echo "the client saw no session player"; exit 1; }
missing=$(comm -23 "$work/client.players" "$work/host.players")
[ -z "$missing" ] || { echo "session players the host never had:"; echo "$missing"; exit 1; }
echo "host and client connected over loopback on port $port and agree on $(wc -l < "$work/client.players") session-player records"
