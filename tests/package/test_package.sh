#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package as a user meets it: lintian finds nothing wrong in it, dpkg
# installs it, the installed program plays a disc on the test desktop, its
# manual page shows, members of the group "sonavel" may write the machine-wide
# registry and other users may not, and dpkg -r takes away everything of it but
# the user's catalogue. Runs as root, as dpkg does.
set -euo pipefail
package_dir=$(cd "${1:?usage: test_package.sh PACKAGE_BUILD_DIR}" && pwd)
source_dir=$(cd "$(dirname "$0")/../.." && pwd)
if [ "$(id -u)" -ne 0 ]; then
  exec sudo bash "$0" "$package_dir"
fi

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$package_dir/CMakeCache.txt")
deb="$package_dir/sonavel_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || { echo "FAIL: no package $deb; run make package" >&2; exit 1; }

export SONAVEL_SOURCE_DIR=$source_dir
export SONAVEL_BINARY=/usr/bin/sonavel
# No lookups online: the installed program is tested without the internet.
export SONAVEL_OFFLINE=1
export SONAVEL_MAKE_DISC_IMAGE=$package_dir/make-disc-image
export SONAVEL_TONE_TIMELINE=$package_dir/tone-timeline
# shellcheck source=../../scripts/sound-server.sh
source "$source_dir/scripts/sound-server.sh"
# shellcheck source=../e2e/lib.sh
source "$source_dir/tests/e2e/lib.sh"
# The installed program uses the machine-wide registry where it is installed.
unset SONAVEL_REGISTRY_DIR

registry=/var/lib/sonavel/registry
store=$registry/HKEY_LOCAL_MACHINE.sqlite3
# Machine data of an earlier, unpackaged run is kept out of the package's way.
saved_state=
# Set once this test has installed the package, which it then always purges.
installed_here=
# Home folders of the runs as the user nobody, who may not enter E2E_WORK.
nobody_home=

# Whether dpkg has any record of the package, installed or removed.
package_known_to_dpkg() {
  dpkg-query -W -f='${Status}' sonavel 2>/dev/null | grep -qv "not-installed"
}

# Whether the package is installed, wholly or in part. One that dpkg -r
# removed stays known to dpkg ("config-files") until it is purged, as its
# postrm keeps a group with members; that is not installed.
package_installed() {
  dpkg-query -W -f='${Status}' sonavel 2>/dev/null | grep -qv -e "not-installed" -e "config-files"
}

package_test_cleanup() {
  local status=$?
  e2e_cleanup
  sound_server_stop
  [ -z "$nobody_home" ] || rm -rf "$nobody_home"
  if [ -n "$installed_here" ] && package_known_to_dpkg; then
    dpkg --purge sonavel >/dev/null 2>&1 || true
  fi
  if [ -n "$saved_state" ]; then
    rm -rf /var/lib/sonavel
    mv "$saved_state/sonavel" /var/lib/sonavel
    rmdir "$saved_state"
  fi
  exit "$status"
}
trap package_test_cleanup EXIT

if package_installed; then
  fail "the package sonavel is installed already; this test installs and removes it itself"
fi
# A package removed before, whose group went with it, has left nothing of its
# own but dpkg's record, which this test's purge at the end takes away; a group
# kept for its members is the administrator's, and this test would remove it.
if getent group sonavel >/dev/null; then
  fail "the group sonavel exists already; this test needs a machine without it"
fi
if [ -e /var/lib/sonavel ]; then
  saved_state=$(mktemp -d /var/tmp/sonavel-state.XXXXXX)
  mv /var/lib/sonavel "$saved_state/sonavel"
fi

# --- lintian: no error and no warning
echo "--- lintian $deb"
lintian --fail-on error,warning "$deb" || fail "lintian found errors or warnings in the package"

# --- dpkg -i, and what it lays out
installed_here=1
dpkg -i "$deb" >"$E2E_WORK/dpkg-install.log" 2>&1 || fail "dpkg -i failed: $(cat "$E2E_WORK/dpkg-install.log")"
mapfile -t package_paths < <(dpkg -L sonavel)
[ -x /usr/bin/sonavel ] || fail "no /usr/bin/sonavel"
file -b /usr/bin/sonavel | grep -q ', stripped' ||
  fail "the installed program is not stripped: $(file -b /usr/bin/sonavel)"
! ldd /usr/bin/sonavel | grep -q libasan || fail "the installed program is linked with a sanitizer"

# The lookup helper, where the installed program looks for it; with the disc
# in its cache it answers without any network. A cache of its own: the
# program's, below, starts empty.
helper=/usr/libexec/sonavel/sonavel-lookup
[ -x "$helper" ] || fail "no $helper"
file -b "$helper" | grep -q ', stripped' || fail "the installed helper is not stripped: $(file -b "$helper")"
mkdir -p "$E2E_WORK/helper-cache/sonavel"
printf 'sonavel-lookup 1\nfound 49HHV7Eb8UKF3aQiNmu1GR8vKTY-\nchecked 1\ntitle Kept\nartist Kept\nend\n' \
  >"$E2E_WORK/helper-cache/sonavel/49HHV7Eb8UKF3aQiNmu1GR8vKTY-.names"
answer=$(XDG_CACHE_HOME="$E2E_WORK/helper-cache" SONAVEL_MUSICBRAINZ_URL=http://127.0.0.1:9 \
  "$helper" --toc 1 6 95462 150 15363 32314 46592 63414 80489) ||
  fail "the installed helper failed: $answer"
grep -qx 'title Kept' <<<"$answer" || fail "the installed helper answered: $answer"

hicolor=/usr/share/icons/hicolor
[ -f $hicolor/scalable/apps/sonavel.svg ] || fail "no scalable icon"
for size in 16 22 24 32 48 64 128 256; do
  png=$hicolor/${size}x${size}/apps/sonavel.png
  [ -f "$png" ] || fail "no ${size}x${size} icon"
  [ "$(identify -format '%m %wx%h' "$png")" = "PNG ${size}x${size}" ] ||
    fail "$png is $(identify -format '%m %wx%h' "$png")"
done
desktop-file-validate /usr/share/applications/sonavel.desktop ||
  fail "desktop-file-validate rejects the installed desktop entry"
grep -qx 'MimeType=x-content/audio-cdda;' /usr/share/applications/sonavel.desktop ||
  fail "the desktop entry offers the program for no audio CD"
appstreamcli validate --no-net /usr/share/metainfo/io.github.sonavel.Sonavel.metainfo.xml ||
  fail "appstreamcli rejects the installed metainfo"

# --- the man page
man_page=$(MANWIDTH=80 man -P cat sonavel 2>&1) || fail "man sonavel: $man_page"
for text in "sonavel - play audio CDs" SONAVEL_CDROM SONAVEL_REGISTRY_DIR \
  "settings.sqlite3" "EXIT STATUS"; do
  grep -qF -- "$text" <<<"$man_page" || fail "man sonavel does not show \"$text\""
done

# --- the registry folder: the group sonavel writes it, other users do not
getent group sonavel >/dev/null || fail "the package made no group sonavel"
[ "$(stat -c '%U:%G %a' "$registry")" = "root:sonavel 2775" ] ||
  fail "$registry is $(stat -c '%U:%G %a' "$registry"), not root:sonavel 2775"
[ "$(stat -c '%U:%G %a' "$store")" = "root:sonavel 664" ] ||
  fail "$store is $(stat -c '%U:%G %a' "$store"), not root:sonavel 664"

# Runs the installed program as the user nobody, with no disc, so that it ends
# by itself after its notice; $1 is "member" or "outsider" of the group sonavel,
# $2 the file for its standard error.
run_as_nobody() {
  local groups=(--clear-groups)
  [ "$1" = member ] && groups=(--groups "$(getent group sonavel | cut -d: -f3)")
  local home=$nobody_home/$1
  install -d -o nobody -m 0700 "$home"
  timeout 60 setpriv --reuid nobody --regid nogroup "${groups[@]}" \
    env -i PATH=/usr/bin:/bin HOME="$home" XDG_CONFIG_HOME="$home/config" \
    XDG_RUNTIME_DIR="$home" QT_QPA_PLATFORM=offscreen SONAVEL_CDROM=/nonexistent/disc.cue \
    /usr/bin/sonavel 2>"$2" ||
    fail "the program run by nobody ($1) ended with status $?: $(cat "$2")"
}
nobody_home=$(mktemp -d /tmp/sonavel-nobody.XXXXXX)
chmod 0755 "$nobody_home"
registered_command() {
  sqlite3 "$store" "SELECT CAST(data AS TEXT) FROM registry_value WHERE name = ''" 2>/dev/null
}
expected_command='"/usr/bin\sonavel.exe" %1'

run_as_nobody outsider "$E2E_WORK/outsider.log"
grep -q '^sonavel.cRegistry: error 26001: ' "$E2E_WORK/outsider.log" ||
  fail "a user outside the group got no error line: $(cat "$E2E_WORK/outsider.log")"
[ -z "$(registered_command)" ] || fail "a user outside the group wrote the registry"
run_as_nobody member "$E2E_WORK/member.log"
! grep -q 'cRegistry' "$E2E_WORK/member.log" ||
  fail "a member of the group got an error line: $(cat "$E2E_WORK/member.log")"
[ "$(registered_command)" = "$expected_command" ] ||
  fail "the registry holds '$(registered_command)' after a member's run, not '$expected_command'"
[ "$(stat -c '%U:%G %a' "$store")" = "root:sonavel 664" ] ||
  fail "after a member's run $store is $(stat -c '%U:%G %a' "$store")"

# --- the installed program plays track 1 on the test desktop
sound_server_start || fail "no sound server"
desktop_start || fail "no desktop"
disc=$(e2e_make_disc three 4000 4000 4000)
e2e_start_recording "$E2E_WORK/heard.wav"
e2e_start_program "$disc"
track_1_heard() {
  "$SONAVEL_TONE_TIMELINE" "$E2E_WORK/heard.wav" "${disc%.cue}.tones" 50 |
    awk '$3 ~ /^[0-9]+$/ && $2 - $1 >= 200' | head -n 1 |
    awk '$3 == 1 && $2 - $1 >= 1000 {found = 1} END {exit !found}'
}
e2e_wait_for track_1_heard 20 ||
  fail "track 1 was not heard from the installed program: $(e2e_tracks_heard "$E2E_WORK/heard.wav" "${disc%.cue}.tones" | tr '\n' ';')"
e2e_wait_for e2e_tray_icon 10 || fail "no icon of the installed program in the tray"
kill -TERM "$E2E_PID"
e2e_wait_for "! kill -0 $E2E_PID" 10 || fail "the installed program did not end on SIGTERM"
wait "$E2E_PID" || fail "the installed program ended with status $?"
e2e_stop_recording

# --- the installed program finds its installed helper: the disc named by the
# tests' stand-in server on the loopback address lands in the cache
coproc STAND_IN {
  exec /usr/bin/python3 "$source_dir/tests/support/musicbrainz_stand_in.py" found \
    "$E2E_WORK/requests.log"
}
E2E_PIDS+=("$STAND_IN_PID")
read -r port <&"${STAND_IN[0]}" || fail "the stand-in server did not start"
SONAVEL_OFFLINE=0 SONAVEL_MUSICBRAINZ_URL="http://127.0.0.1:$port" \
  SONAVEL_COVER_ART_URL="http://127.0.0.1:$port" e2e_start_program "$disc"
e2e_wait_for "ls '$XDG_CACHE_HOME'/sonavel/*.names" 20 ||
  fail "the installed program had its disc looked up by no helper: $(cat "$E2E_WORK/sonavel.log")"
kill -TERM "$E2E_PID"
wait "$E2E_PID" || fail "the installed program ended with status $?"
kill "$STAND_IN_PID"

catalogue=$XDG_CONFIG_HOME/sonavel/settings.sqlite3
[ -f "$catalogue" ] || fail "the program made no catalogue at $catalogue"
catalogue_sums() { (cd "$XDG_CONFIG_HOME/sonavel" && sha256sum settings.sqlite3*); }
catalogue_before=$(catalogue_sums)

# --- dpkg -r takes everything of the package but the user's catalogue
dpkg -r sonavel >"$E2E_WORK/dpkg-remove.log" 2>&1 || fail "dpkg -r failed: $(cat "$E2E_WORK/dpkg-remove.log")"
for path in "${package_paths[@]}"; do
  if [ -d "$path" ] && [ ! -L "$path" ]; then
    # A folder stays only when another package has it or it holds other files.
    if [ -z "$(ls -A "$path")" ] && ! dpkg -S "$path" >/dev/null 2>&1; then
      fail "dpkg -r left the empty folder $path"
    fi
  elif [ -e "$path" ] || [ -L "$path" ]; then
    fail "dpkg -r left $path"
  fi
done
[ ! -e /var/lib/sonavel ] || fail "dpkg -r left /var/lib/sonavel: $(find /var/lib/sonavel | tr '\n' ' ')"
! getent group sonavel >/dev/null || fail "dpkg -r left the group sonavel"
! dpkg-query -W -f='${Status}' sonavel 2>/dev/null | grep -q "ok installed" ||
  fail "dpkg still lists sonavel as installed"
[ "$(catalogue_sums 2>&1)" = "$catalogue_before" ] || fail "dpkg -r touched the user's catalogue"

# --- a group that an administrator gave members stays at dpkg -r, and goes at
# --- dpkg --purge
dpkg --purge sonavel >"$E2E_WORK/dpkg-purge.log" 2>&1 || fail "dpkg --purge failed: $(cat "$E2E_WORK/dpkg-purge.log")"
dpkg -i "$deb" >"$E2E_WORK/dpkg-install.log" 2>&1 || fail "dpkg -i again failed: $(cat "$E2E_WORK/dpkg-install.log")"
gpasswd -a nobody sonavel >/dev/null
dpkg -r sonavel >"$E2E_WORK/dpkg-remove.log" 2>&1 || fail "dpkg -r failed: $(cat "$E2E_WORK/dpkg-remove.log")"
getent group sonavel | grep -q ':nobody$' || fail "dpkg -r removed the group sonavel with its member"
[ ! -e /var/lib/sonavel ] || fail "dpkg -r left /var/lib/sonavel with a member in the group"
dpkg --purge sonavel >"$E2E_WORK/dpkg-purge.log" 2>&1 || fail "dpkg --purge failed: $(cat "$E2E_WORK/dpkg-purge.log")"
! getent group sonavel >/dev/null || fail "dpkg --purge left the group sonavel"
! package_known_to_dpkg || fail "dpkg still knows the package after --purge"
[ "$(catalogue_sums 2>&1)" = "$catalogue_before" ] || fail "dpkg --purge touched the user's catalogue"
echo "package: passed (${#package_paths[@]} paths installed and removed)"
