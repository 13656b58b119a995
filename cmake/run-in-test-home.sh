#!/bin/sh
# run-in-test-home.sh <parent folder> <test name> <command> [arguments...]
#
# Runs one test in a home folder of its own, made afresh for this run under
# <parent folder> as "<test name>.XXXXXX": HOME and the XDG folders point into
# it, so no test touches the real home folder, and two runs of one test (or a
# test run twice at once) never share one. The home is removed when the test
# passes; when it fails it is kept, and its place is said, for a look at what
# the test left. The command's exit status is the script's.
set -u
if [ $# -lt 3 ]; then
  echo "usage: $0 <parent folder> <test name> <command> [arguments...]" >&2
  exit 2
fi
parent=$1
name=$2
shift 2

mkdir -p "$parent" || exit 1
home=$(mktemp -d "$parent/$name.XXXXXX") || exit 1
# Qt and the keyring daemon want a private runtime folder that exists.
if ! mkdir -m 700 "$home/runtime"; then
  rm -rf "$home"
  exit 1
fi
HOME=$home
XDG_DATA_HOME=$home/data
XDG_CONFIG_HOME=$home/config
XDG_CACHE_HOME=$home/cache
XDG_RUNTIME_DIR=$home/runtime
export HOME XDG_DATA_HOME XDG_CONFIG_HOME XDG_CACHE_HOME XDG_RUNTIME_DIR

"$@"
status=$?
if [ "$status" -eq 0 ]; then
  # A file a test made read-only, or a folder it made unwritable, goes too.
  chmod -R u+rwx "$home" 2>/dev/null
  rm -rf "$home"
else
  echo "$name: exit status $status; its home folder is kept at $home" >&2
fi
exit "$status"
