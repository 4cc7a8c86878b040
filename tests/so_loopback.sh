#!/bin/sh
# Runs a command in a network namespace of its own where only loopback is up: whatever it sends outside
# 127.0.0.1 (a name lookup included) fails at once instead of leaving the machine.
#   so_loopback.sh <comando...>
# The command sees BRASAFORTE_SO_LOOPBACK=1, so a test can tell it runs there.
set -eu
# Root may make the namespace directly; anyone else through a user namespace of their own.
dono=-n
[ "$(id -u)" -eq 0 ] || dono=-rn
export BRASAFORTE_SO_LOOPBACK=1
PATH="$PATH:/usr/sbin:/sbin" exec unshare $dono sh -c 'ip link set lo up && exec "$@"' sh "$@"
