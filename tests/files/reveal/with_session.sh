#!/bin/sh
# Runs the reveal tests in a private D-Bus session and a throw-away home whose only folder handler is
# record_open.sh. The first argument says which file manager the session has: "answering" (the fake
# answers ShowItems), "failing" (the fake answers with an error), "none" (no file manager), or "nothing"
# (no file manager and no folder handler either).
set -eu
here=$(cd "$(dirname "$0")" && pwd)
mode=$1
shift
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qv-reveal-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$scratch/run" "$scratch/data/applications" "$scratch/config"
chmod 700 "$scratch/run"
if [ "$mode" != nothing ]; then
cat > "$scratch/data/applications/qv-record-open.desktop" <<DESKTOP
[Desktop Entry]
Type=Application
Name=Record open
Exec=$here/record_open.sh %u
MimeType=inode/directory;
NoDisplay=true
DESKTOP
printf '[Default Applications]\ninode/directory=qv-record-open.desktop\n' > "$scratch/config/mimeapps.list"
fi
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_DATA_DIRS="$scratch/data" \
  XDG_CONFIG_HOME="$scratch/config" XDG_CONFIG_DIRS="$scratch/config" XDG_CACHE_HOME="$scratch/cache" \
  XDG_RUNTIME_DIR="$scratch/run" QV_OPEN_LOG="$scratch/opened" QV_SHOW_LOG="$scratch/shown" \
  QV_REVEAL_MODE="$mode" QV_REVEAL_SCRATCH="$scratch"
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c '
  set -eu
  if [ "$QV_REVEAL_MODE" = answering ] || [ "$QV_REVEAL_MODE" = failing ]; then
    flag=; [ "$QV_REVEAL_MODE" = failing ] && flag=--fail
    mkfifo "$QV_REVEAL_SCRATCH/ready"
    /usr/bin/python3 "$0" "$QV_SHOW_LOG" $flag > "$QV_REVEAL_SCRATCH/ready" &
    fake=$!
    read line < "$QV_REVEAL_SCRATCH/ready"
  fi
  status=0
  "$@" || status=$?
  [ -n "${fake:-}" ] && kill "$fake"
  exit $status' "$here/fake_file_manager.py" "$@"
