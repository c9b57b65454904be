#!/usr/bin/env bash
# Runs the lookup helper ($SONAVEL_LOOKUP_BINARY) with these arguments in a
# network namespace of its own: no network device but a loopback that is down,
# no route, no name server; what a machine without a network gives a program.
set -euo pipefail
exec unshare --net -- "$SONAVEL_LOOKUP_BINARY" "$@"
