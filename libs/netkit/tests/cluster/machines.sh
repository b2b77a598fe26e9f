#!/bin/sh
# Runs a scenario of node programs on "machines": network namespaces joined by
# a bridge, each with an address of its own and a hosts file that resolves the
# host name to it. Run inside `unshare -rnm`; prints every node's output lines
# prefixed with the node's name.
#   machines.sh NODE_PROGRAM discovery|primaryport|sessions
set -eu
NODE=$1
SCENARIO=$2
T=$(mktemp -d)
# Every process a scenario starts writes its ID under $T/pids: the programs,
# and the shells that feed them.
trap 'set +e; for f in "$T"/pids/*; do pkill -9 -P "$(cat "$f")"; kill -9 "$(cat "$f")"; done 2>/dev/null; wait 2>/dev/null; rm -rf "$T"' EXIT
mkdir "$T/pids"
mount -t tmpfs tmpfs /run
ip link set lo up

# machine NAME BRIDGE ADDRESS: a namespace with one veth end on the bridge.
machine() {
    ip link show "$2" >/dev/null 2>&1 || { ip link add "$2" type bridge; ip link set "$2" up; }
    ip netns add "$1"
    ip link add "v$1" type veth peer name eth0 netns "$1"
    ip link set "v$1" master "$2" up
    ip -n "$1" addr add "$3/24" broadcast + dev eth0
    ip -n "$1" link set eth0 up
    ip -n "$1" link set lo up
    printf '127.0.0.1 localhost\n%s %s\n' "$3" "$(hostname)" > "$T/hosts-$1"
}

# $T/on PIDFILE NAME COMMAND...: runs the command on the machine, its host name
# resolving there, and notes its process ID.
cat > "$T/on" <<'SCRIPT'
#!/bin/sh
echo $$ > "$1"
name=$2
shift 2
exec ip netns exec "$name" unshare -m sh -c 'mount --bind "$0" /etc/hosts && exec "$@"' "$(dirname "$0")/hosts-$name" "$@"
SCRIPT
chmod +x "$T/on"

# node TAG MACHINE INPUT ARGS...: a node program whose input is the shell text
# INPUT; its process ID is in $T/pids/TAG.
node() {
    tag=$1 name=$2 input=$3
    shift 3
    (sh -c "echo \$\$ > $T/pids/in-$tag; $input" 2>/dev/null | "$T/on" "$T/pids/$tag" "$name" "$NODE" "$@" |
        sed -u "s/^/$tag: /") &
}

case $SCENARIO in
discovery)
    machine m1 br0 10.9.0.1
    machine m2 br0 10.9.0.2
    machine m3 br0 10.9.0.3
    machine m4 br1 10.9.1.4
    node alpha m1 'sleep 20' primary 9103 --name Alpha --extra one
    node beta m2 'sleep 20' primary 9103 --name Beta --extra two
    node gamma m4 'sleep 20' primary 9103 --name Gamma --extra three
    sleep 2
    # A station that only joined does not answer probes.
    node joined m3 'sleep 20' join 10.9.0.1 9103 --name Joined
    sleep 3
    "$T/on" "$T/pids/scan" m3 "$NODE" discover 9103 | sed -u 's/^/scan: /'
    ;;
primaryport)
    machine m1 br0 10.9.0.1
    machine m2 br0 10.9.0.2
    node first m1 'sleep 60' primary 9103
    sleep 2
    node second m1 'sleep 14; echo members; sleep 60' join 10.9.0.1 9103
    sleep 4
    # The primary dies: the node left on its machine takes the port over.
    kill -9 "$(cat "$T/pids/first")"
    sleep 10
    node third m2 'sleep 2; echo members; sleep 60' join 10.9.0.1 9103
    sleep 4
    ;;
sessions)
    # Object sessions of station programs, found by name and joined by their
    # signature; Beta's station holds another key.
    machine m1 br0 10.9.0.1
    machine m2 br0 10.9.0.2
    machine m3 br0 10.9.0.3
    machine m4 br1 10.9.1.4
    node alpha m1 'sleep 1; echo "create 2"; sleep 30' primary 9103 --name Alpha
    node gamma m2 'sleep 30' primary 9103 --name Gamma
    node beta m4 'sleep 30' primary 9103 --name Beta --key 0102030405
    sleep 3
    node seek m3 'sleep 4; echo dump; echo members; sleep 2' find Alpha 9103
    node absent m3 'sleep 1' find Delta 9103
    node nokey m3 'sleep 1' find Beta 9103
    sleep 8
    # Across the other bridge only Beta answers, and only to its own key:
    # without it no session is heard at all.
    node lone m4 'sleep 1' find Alpha 9103
    node keyed m4 'sleep 4; echo members; sleep 2' find Beta 9103 --key 0102030405
    sleep 8
    ;;
*)
    echo "unknown scenario $SCENARIO" >&2
    exit 2
    ;;
esac
