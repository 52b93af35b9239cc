#!/bin/sh
# Runs install.sh with the rights the install folder needs: directly when this process is root or
# may write the folder (or the folder does not exist, which install.sh reports), else through
# pkexec, each argument passed on as it is. Through pkexec it ends once the installer has gone.
#
# Usage: adminRightsLauncher.sh INSTALL_SH IMAGE IMAGE_FOLDER PRODUCT_ID INSTALL_FOLDER FOLDER ...
# (the rest as install.sh takes it).
# Exit codes: those of install.sh; 2 when the password prompt was refused or dismissed;
# 6 when the arguments are wrong or pkexec is missing.
# Messages are pieces ending in a carriage return.

set -u

if [ "$#" -lt 6 ]; then
  printf 'adminRightsLauncher: expected INSTALL_SH IMAGE IMAGE_FOLDER PRODUCT_ID INSTALL_FOLDER FOLDER\r'
  exit 6
fi

# The parent of process $1; nothing once that has ended, also while it waits to be reaped.
parent_of() {
  read -r line <"/proc/$1/stat" 2>/dev/null || return 0
  set -- ${line##*) }
  [ "$1" != Z ] && echo "$2"
}

install_sh=$1
shift
folder=$5

if [ "$(id -u)" -eq 0 ] || [ ! -d "$folder" ] || [ -w "$folder" ]; then
  exec /bin/sh "$install_sh" "$@"
fi

if ! command -v pkexec >/dev/null 2>&1; then
  printf 'adminRightsLauncher: %s needs administrator rights and pkexec is missing\r' "$folder"
  exit 6
fi

# The script runs as root, out of the installer's reach: when the installer has gone, this launcher
# goes too, and the script, which watches its parent, ends itself.
pkexec /bin/sh "$install_sh" "$@" &
script=$!
parent=$PPID
(
  exec </dev/null >/dev/null 2>&1
  while [ "$(parent_of $$)" = "$parent" ]; do
    sleep 0.2
  done
  kill -TERM $$
) &
watcher=$!
wait "$script"
status=$?
kill "$watcher" 2>/dev/null
case $status in
  # pkexec: the prompt was dismissed (126) or the user is not authorized (127).
  126 | 127)
    printf 'adminRightsLauncher: administrator rights not granted\r'
    exit 2
    ;;
esac
exit "$status"
