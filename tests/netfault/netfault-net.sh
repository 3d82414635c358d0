#!/usr/bin/env bash
# Two test hosts, a game/update server and a client, in network namespaces of their own, joined by a
# bridge in a third namespace (the network). Each host's link runs through a VDE hub and a wirefilter
# that delays it, since this kernel has no netem; loss and partitions are nftables rules in the hosts.
# Nothing here reaches outside these namespaces: the network namespace has no link to the machine.
#
#   netfault-net.sh up STATE ID [DELAY_MS JITTER_MS]  make it all; prints "server NS ADDR", "client NS ADDR"
#   netfault-net.sh loss STATE PERCENT                each host drops PERCENT% of what comes from the other
#   netfault-net.sh partition STATE drop|reset        drop: everything between the hosts is lost, TCP
#                                                     waits; reset: both hosts end their connections to
#                                                     each other and refuse new ones with a TCP reset
#   netfault-net.sh heal STATE                        ends the partition (the loss stays)
#   netfault-net.sh down STATE                        stops every process in the namespaces, removes them
#
# STATE is a folder of the caller's; it records what was made, so `down` removes exactly that, also
# after a run that was killed. Every step is bounded: no loop waits without a limit.
set -euo pipefail

readonly SERVER_ADDR=10.201.0.1
readonly CLIENT_ADDR=10.201.0.2

die() {
    echo "netfault-net: $*" >&2
    exit 1
}

ns_of() { cat "$1/ns-$2"; }

in_ns() {
    local ns="$1"
    shift
    ip netns exec "$ns" "$@"
}

peer_of() {
    case "$1" in
        server) echo "$CLIENT_ADDR" ;;
        client) echo "$SERVER_ADDR" ;;
    esac
}

cmd_up() {
    local state="$1" id="$2" delay="${3:-75}" jitter="${4:-10}"
    [[ "$id" =~ ^[a-z0-9]{1,8}$ ]] || die "the id must be 1 to 8 lower-case letters or digits"
    [[ "$delay" =~ ^[0-9]+$ && "$jitter" =~ ^[0-9]+$ ]] || die "the delay and jitter are whole milliseconds"
    mkdir -p "$state"
    local net="hnf-$id-net"
    echo "$net" >"$state/ns-net"
    echo "hnf-$id-srv" >"$state/ns-server"
    echo "hnf-$id-cli" >"$state/ns-client"
    local host ns addr
    for host in net server client; do
        ns="$(ns_of "$state" "$host")"
        ip netns add "$ns"
        echo "$ns" >>"$state/made"
        in_ns "$ns" ip link set lo up
    done
    in_ns "$net" ip link add br0 type bridge
    in_ns "$net" ip link set br0 up
    # For each host: its link ends on a bridge of its own with tap A; vde_switch carries A's frames to
    # wirefilter, which delays them on their way to tap B on the network's bridge, and back.
    for host in server client; do
        ns="$(ns_of "$state" "$host")"
        addr="$SERVER_ADDR"
        [[ "$host" == client ]] && addr="$CLIENT_ADDR"
        local h="${host:0:1}"
        in_ns "$net" ip link add "link-$h" type veth peer name eth0 netns "$ns"
        in_ns "$net" ip link add "br-$h" type bridge
        in_ns "$net" ip tuntap add dev "tap-$h-a" mode tap
        in_ns "$net" ip tuntap add dev "tap-$h-b" mode tap
        in_ns "$net" ip link set "link-$h" master "br-$h"
        in_ns "$net" ip link set "tap-$h-a" master "br-$h"
        in_ns "$net" ip link set "tap-$h-b" master br0
        local dev
        for dev in "link-$h" "br-$h" "tap-$h-a" "tap-$h-b"; do
            in_ns "$net" ip link set "$dev" up
        done
        in_ns "$ns" ip addr add "$addr/24" dev eth0
        in_ns "$ns" ip link set eth0 up
        mkdir -p "$state/vde-$h"
        in_ns "$net" vde_switch --daemon --hub --tap "tap-$h-a" --sock "$state/vde-$h/switch" \
            </dev/null >"$state/vde-$h/switch.log" 2>&1
        in_ns "$net" setsid -f sh -c "sleep infinity | wirefilter -v '$state/vde-$h/switch:tap://tap-$h-b' -d $delay+$jitter" \
            </dev/null >"$state/vde-$h/wirefilter.log" 2>&1
    done
    # Static neighbours: no address resolution in the way of the first packets or after a partition.
    local smac cmac
    smac="$(in_ns "$(ns_of "$state" server)" cat /sys/class/net/eth0/address)"
    cmac="$(in_ns "$(ns_of "$state" client)" cat /sys/class/net/eth0/address)"
    in_ns "$(ns_of "$state" server)" ip neigh replace "$CLIENT_ADDR" lladdr "$cmac" dev eth0 nud permanent
    in_ns "$(ns_of "$state" client)" ip neigh replace "$SERVER_ADDR" lladdr "$smac" dev eth0 nud permanent
    # The switch makes its socket folder once it runs, and wirefilter then plugs in; a bounded wait.
    local i
    for h in s c; do
        for ((i = 0; i < 100; i++)); do
            [[ -S "$state/vde-$h/switch/ctl" ]] && break
            sleep 0.05
        done
        [[ -S "$state/vde-$h/switch/ctl" ]] || die "vde_switch did not start: $(cat "$state/vde-$h/switch.log")"
    done
    echo "server $(ns_of "$state" server) $SERVER_ADDR"
    echo "client $(ns_of "$state" client) $CLIENT_ADDR"
}

cmd_loss() {
    local state="$1" percent="$2" host ns
    [[ "$percent" =~ ^[0-9]+$ && "$percent" -le 100 ]] || die "the loss is a whole percentage"
    for host in server client; do
        ns="$(ns_of "$state" "$host")"
        in_ns "$ns" nft -f - <<EOF
table inet hollin_loss
delete table inet hollin_loss
table inet hollin_loss {
    chain lose {
        type filter hook input priority 0; policy accept;
        ip saddr $(peer_of "$host") numgen random mod 100 < $percent drop
    }
}
EOF
    done
}

cmd_partition() {
    local state="$1" kind="$2" host ns peer
    case "$kind" in drop | reset) ;; *) die "a partition is drop or reset" ;; esac
    for host in server client; do
        ns="$(ns_of "$state" "$host")"
        peer="$(peer_of "$host")"
        local refuse=""
        # A reset partition refuses with a reset and lets the other side's refusals through, so a
        # connect during it fails at once instead of waiting for its SYNs to be answered.
        [[ "$kind" == reset ]] &&
            refuse="ip saddr $peer tcp flags & rst == rst accept
        ip saddr $peer meta l4proto tcp reject with tcp reset"
        # Ahead of the loss rule (a lower priority number runs first), so nothing gets through.
        in_ns "$ns" nft -f - <<EOF
table inet hollin_cut
delete table inet hollin_cut
table inet hollin_cut {
    chain cut {
        type filter hook input priority -10; policy accept;
        $refuse
        ip saddr $peer drop
    }
}
EOF
    done
    if [[ "$kind" == reset ]]; then
        # As a phone's system does when its network goes: the connections to the other host end at once
        # on both sides (the reset each sends is refused or lost like the rest).
        for host in server client; do
            in_ns "$(ns_of "$state" "$host")" ss -K -t dst "$(peer_of "$host")" >/dev/null
        done
    fi
}

cmd_heal() {
    local state="$1" host
    for host in server client; do
        in_ns "$(ns_of "$state" "$host")" nft delete table inet hollin_cut 2>/dev/null || true
    done
}

cmd_down() {
    local state="$1" ns pids i
    [[ -f "$state/made" ]] || return 0
    while read -r ns; do
        pids="$(ip netns pids "$ns" 2>/dev/null || true)"
        if [[ -n "$pids" ]]; then
            # shellcheck disable=SC2086
            kill -TERM $pids 2>/dev/null || true
            for ((i = 0; i < 50; i++)); do
                pids="$(ip netns pids "$ns" 2>/dev/null || true)"
                [[ -z "$pids" ]] && break
                sleep 0.1
            done
            # shellcheck disable=SC2086
            [[ -n "$pids" ]] && kill -KILL $pids 2>/dev/null || true
        fi
        ip netns del "$ns" 2>/dev/null || true
    done <"$state/made"
    rm -f "$state/made"
}

[[ $# -ge 2 ]] || die "usage: netfault-net.sh up|loss|partition|heal|down STATE ..."
command="$1"
shift
case "$command" in
    up) cmd_up "$@" ;;
    loss) cmd_loss "$@" ;;
    partition) cmd_partition "$@" ;;
    heal) cmd_heal "$@" ;;
    down) cmd_down "$@" ;;
    *) die "unknown command $command" ;;
esac
