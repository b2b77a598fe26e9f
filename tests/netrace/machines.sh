#!/bin/sh
# Runs the stations of a network race on "machines": one network namespace
# each, joined by a bridge, each with an address of its own (10.77.0.K) and a
# hosts file that resolves the host name to it, so that the game's search
# for games broadcasts for real. Run inside `unshare -rnm`.
#   machines.sh ROOT STATIONS LOSS_PERCENT SECONDS [AWAITED...]
# ROOT/stationK holds station K's data (station 1 hosts) and its command line
# in the file "command", one argument a line. Loss comes from
# `tc netem` where the kernel has it, else from the kit's emulation. The
# script waits for the awaited stations (all by default) and kills the rest.
# Prints "LOSS netem|kit|none" and one "EXIT station=K code=C" per awaited
# station.
set -eu
ROOT=$1
STATIONS=$2
LOSS=$3
SECONDS_LEFT=$4
shift 4
AWAITED=${*:-$(seq 1 "$STATIONS")}
T=$(mktemp -d)
trap 'set +e; for f in "$T"/pid-*; do kill -9 "$(cat "$f")"; done 2>/dev/null; wait 2>/dev/null; rm -rf "$T"' EXIT
mount -t tmpfs tmpfs /run
ip link set lo up
ip link add br0 type bridge
ip link set br0 up

netem=1
k=1
while [ "$k" -le "$STATIONS" ]; do
    ip netns add "m$k"
    ip link add "vm$k" type veth peer name eth0 netns "m$k"
    ip link set "vm$k" master br0 up
    ip -n "m$k" addr add "10.77.0.$k/24" broadcast + dev eth0
    ip -n "m$k" link set eth0 up
    ip -n "m$k" link set lo up
    printf '127.0.0.1 localhost\n10.77.0.%s %s\n' "$k" "$(hostname)" > "$T/hosts-$k"
    if [ "$LOSS" != 0 ] && ! ip netns exec "m$k" tc qdisc add dev eth0 root netem loss "$LOSS%" delay 10ms 2>/dev/null; then
        netem=0
    fi
    k=$((k + 1))
done
options=""
if [ "$LOSS" = 0 ]; then
    echo "LOSS none"
elif [ "$netem" = 1 ]; then
    echo "LOSS netem"
else
    echo "LOSS kit"
    options=$(printf -- '--net-loss\n%s' "$LOSS")
fi

# The command files' lines are whole arguments.
IFS='
'
set -f
k=1
while [ "$k" -le "$STATIONS" ]; do
    (cd "$ROOT/station$k" &&
        KV_RACE_LOG="$ROOT/station$k/race.log" exec ip netns exec "m$k" unshare -m sh -c \
            'mount --bind "$0" /etc/hosts && exec "$@"' "$T/hosts-$k" $(cat command) $options \
            >"$ROOT/station$k/out.txt" 2>"$ROOT/station$k/err.txt") &
    echo $! > "$T/pid-$k"
    # The host first, so that the others find its game.
    [ "$k" = 1 ] && sleep 2
    k=$((k + 1))
done
unset IFS
set +f

for k in $AWAITED; do
    pid=$(cat "$T/pid-$k")
    while kill -0 "$pid" 2>/dev/null && [ "$SECONDS_LEFT" -gt 0 ]; do
        sleep 1
        SECONDS_LEFT=$((SECONDS_LEFT - 1))
    done
    if kill -0 "$pid" 2>/dev/null; then
        echo "EXIT station=$k code=timeout"
    else
        code=0
        wait "$pid" || code=$?
        echo "EXIT station=$k code=$code"
    fi
done
