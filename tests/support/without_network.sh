#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs the lookup helper ($SONAVEL_LOOKUP_BINARY) with these arguments in a
# network namespace of its own: no network device but a loopback that is down,
# no route, no name server; what a machine without a network gives a program.
# A user other than root gets the namespace through a user namespace of its own.
set -euo pipefail
as_user=()
[ "$(id -u)" = 0 ] || as_user=(--map-root-user)
exec unshare "${as_user[@]}" --net -- "$SONAVEL_LOOKUP_BINARY" "$@"
