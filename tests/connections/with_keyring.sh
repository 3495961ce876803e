#!/bin/sh
# Runs a command inside a private D-Bus session with an unlocked gnome-keyring (secrets only), all in a
# throw-away folder, so tests of the Secret Service never reach the user's own keyring. The keyring's
# password is in QV_TEST_KEYRING_PASSWORD, so tests can lock and unlock it.
set -eu
scratch=$(mktemp -d "${TMPDIR:-/tmp}/qv-keyring-XXXXXX")
trap 'rm -rf "$scratch"' EXIT
mkdir -m 700 "$scratch/run"
export HOME="$scratch" XDG_DATA_HOME="$scratch/data" XDG_CONFIG_HOME="$scratch/config" \
  XDG_CACHE_HOME="$scratch/cache" XDG_RUNTIME_DIR="$scratch/run" QV_TEST_KEYRING_PASSWORD=qv-test-keyring
unset DISPLAY WAYLAND_DISPLAY DBUS_SESSION_BUS_ADDRESS
dbus-run-session -- sh -c '
  printf %s "$QV_TEST_KEYRING_PASSWORD" | gnome-keyring-daemon --unlock --components=secrets >/dev/null
  QV_TEST_SECRET_SERVICE=1 exec "$@"' keyring "$@"
