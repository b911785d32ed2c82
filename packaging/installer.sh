#!/bin/sh
# Sarvolentis @VERSION@ for Linux: installs or updates a portable installation.
#
#   setup_Sarvolentis.exe [FOLDER]
#
# FOLDER defaults to the folder this file is in, which is where the program's self-update puts it.
# The program's own files are replaced once no copy of the program runs from FOLDER any more; the
# other files there (settings, logs) stay.
set -eu
self=$(readlink -f "$0")
dir=$(dirname "$self")
# The program starts this file with one blank argument.
if [ $# -ge 1 ] && [ -n "$(printf '%s' "$1" | tr -d ' ')" ]; then
    dir=$1
fi
mkdir -p "$dir"
dir=$(cd "$dir" && pwd -P)
log="$dir/setup_Sarvolentis.log"
say() { printf '%s %s\n' "$(date '+%Y-%m-%d %H:%M:%S')" "$*" >>"$log"; }
say "installing @VERSION@ into $dir"

# Wait (up to 2 minutes) for the program started from that folder to end.
waited=0
while :; do
    running=0
    for exe in /proc/[0-9]*/exe; do
        case "$(readlink "$exe" 2>/dev/null || true)" in
        "$dir/sarvolentis" | "$dir/sarvolentis (deleted)") running=1; break ;;
        esac
    done
    [ $running -eq 0 ] && break
    if [ $waited -ge 600 ]; then
        say "the program still runs; nothing installed"
        exit 1
    fi
    sleep 0.2
    waited=$((waited + 1))
done

skip=$(awk '/^__SARVOLENTIS_PAYLOAD__$/ { print NR + 1; exit 0 }' "$self")
stage=$(mktemp -d "$dir/.setup.XXXXXX")
trap 'rm -rf "$stage"' EXIT
if ! tail -n +"$skip" "$self" | tar xzf - -C "$stage"; then
    say "the package is damaged; nothing installed"
    exit 1
fi
# Each file is renamed over the old one on the same file system: never half written.
for f in "$stage"/sarvolentis-@VERSION@/* "$stage"/sarvolentis-@VERSION@/.[!.]*; do
    [ -e "$f" ] || continue
    mv -f "$f" "$dir/"
done
# the stage goes before the log line and the installer itself, the last signs of a finished update
rm -rf "$stage"
trap - EXIT
say "installed @VERSION@"
[ "$self" = "$dir/setup_Sarvolentis.exe" ] && rm -f "$self"
exit 0
__SARVOLENTIS_PAYLOAD__
