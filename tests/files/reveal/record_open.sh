#!/bin/sh
# The default handler of folders in the reveal tests: writes what it was asked to open to $QV_OPEN_LOG.
printf '%s\n' "$@" >> "$QV_OPEN_LOG"
