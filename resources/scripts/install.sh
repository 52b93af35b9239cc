#!/bin/sh
# Installs one product from its image, a tar archive compressed with bzip2, as the folder
# FOLDER/PRODUCT_ID. The image is opened once and read only when its caller could read it. When a
# digest is expected, the image is copied into a private work folder inside FOLDER and the copy's
# digest checked before anything is decompressed; the verified copy, or else the opened image, is
# unpacked once (lbzip2 on every core, bzip2 where lbzip2 is missing) into a second private folder
# beside it, what was unpacked checked, and only then put in place by rename. A failure at
# any point leaves the version that was installed before as it was; a script killed between the
# two renames leaves it in its work folder, and the next run for the product puts it back.
# One run per product at a time: a second one waits for the first, holding the lock file
# FOLDER/.PRODUCT_ID~lock. A run whose launcher has gone (stopped, or the installer with it) ends
# itself and what it started.
# FOLDER is resolved once and the run works inside it, by names relative to it only: what the path
# leads to may change afterwards without moving the install. As root, FOLDER and every folder above
# it must be root's and writable by nobody else (a sticky folder above it may be), so that nobody
# else may rename or replace it, or anything in it, once checked.
# The caller is the user pkexec names in PKEXEC_UID, else the user the script runs as. As root for
# another caller, the image (what a link leads to, once opened) must be a regular file of the
# caller's or one that everyone may read.
#
# Usage: install.sh IMAGE IMAGE_FOLDER PRODUCT_ID INSTALL_FOLDER FOLDER IMAGE_SHA256 DIGEST
#                   [KEY VALUE]...
# A DIGEST that is not empty is the SHA-256 (hex) the copy of the image must have.
# Exit codes: 0 installed; 4 a process runs a program from the product's folder; 6 the
# installation failed, also for an image that is not a regular file, that its caller may not read
# or that has another digest, with absolute or ".." members, with device files or with links that
# lead out of the product, and when another run for the product does not end in time; 8 FOLDER is
# not an absolute path of an existing, writable folder, or, for a run as root, it or a folder above
# it belongs to another user or others may write it.
# Progress pieces on standard output end in a carriage return.

set -u
# What the script writes it creates: ">" never writes through a name that is already there.
set -C
umask 022
PATH=/usr/sbin:/usr/bin:/sbin:/bin
LC_ALL=C
export PATH LC_ALL

say() { printf '%s\r' "$*"; }

# "STATE PPID PGRP" of process $1; fails once it has gone.
process_of() {
  read -r line <"/proc/$1/stat" 2>/dev/null || return 1
  set -- ${line##*) }
  echo "$1 $2 $3"
}

# A process group of its own (a new session when it is no group leader yet), so that ending the
# script's group ends what it started and nothing else.
set -- "$0" "$@"
if [ "$(process_of $$ | cut -d ' ' -f 3)" != $$ ]; then
  exec setsid /bin/sh "$@"
fi
shift
fail() {
  code=$1
  shift
  say "install.sh: $*"
  exit "$code"
}

if [ "$#" -lt 7 ] || [ "$4" != INSTALL_FOLDER ] || [ "$6" != IMAGE_SHA256 ]; then
  fail 6 "expected IMAGE IMAGE_FOLDER PRODUCT_ID INSTALL_FOLDER FOLDER IMAGE_SHA256 DIGEST [KEY VALUE]..."
fi
image=$1
id=$3
folder=$5
digest=$7
shift 7
caller=${PKEXEC_UID:-$(id -u)}
[ $(($# % 2)) -eq 0 ] || fail 6 "a key without a value"

case $id in
  '' | . | *..* | *[!A-Za-z0-9._-]*) fail 6 "the product identifier is not a plain name" ;;
esac
case $folder in
  /*) ;;
  *) fail 8 "the install folder is not an absolute path: $folder" ;;
esac
# Named from where the script was started, before it moves into the install folder.
case $image in
  /*) ;;
  *) image=$(pwd -P)/$image ;;
esac
# Held from here on: the shell's folder stays the one the path led to now.
if [ ! -d "$folder" ] || ! cd -P -- "$folder" 2>/dev/null || [ ! -w . ]; then
  fail 8 "the install folder is not a writable folder: $folder"
fi
physical=$(pwd -P) || fail 8 "cannot name the install folder $folder"
[ "$physical" = "$folder" ] || folder="$folder ($physical)"

# Fails unless the folder at the relative path $1, named $2, belongs to root and others may not
# write it; a folder above the install folder may be writable by others when it is sticky, as they
# may then neither rename nor remove what is root's in it.
check_root_only() {
  owner_mode=$(stat -c '%u %a' -- "$1") || fail 8 "cannot read the owner of $2"
  owner=${owner_mode%% *}
  mode=${owner_mode#* }
  if [ "$owner" != 0 ]; then
    fail 8 "$2 belongs to user $owner, not root:" \
      "an install as root needs a folder that root alone may change"
  fi
  if [ $((0$mode & 022)) -ne 0 ] && { [ "$1" = . ] || [ $((0$mode & 01000)) -eq 0 ]; }; then
    fail 8 "$2 is writable by other users (mode $mode):" \
      "an install as root needs a folder that root alone may change"
  fi
}

# Whoever else may change the folder, or a folder above it, may swap what root writes, renames and
# removes there for a link. The folders above are those of the folder held, reached through "..".
if [ "$(id -u)" -eq 0 ]; then
  check_root_only . "the install folder $folder"
  above=..
  while :; do
    check_root_only "$above" \
      "the folder $(cd -P -- "$above" && pwd -P) above the install folder $folder"
    [ "$(stat -c '%d:%i' -- "$above")" != "$(stat -c '%d:%i' -- "$above/..")" ] || break
    above=$above/..
  done
fi
[ -f "$image" ] && [ -r "$image" ] || fail 6 "no image at $image"
case $digest in
  *[!0-9a-fA-F]*) fail 6 "the image digest is not hexadecimal" ;;
esac

target=./$id
lock=./.$id~lock

# Whether the test that runs the script asked it to die at step $1, as a kill would. Never through
# pkexec, which clears the environment anyway.
step() {
  if [ "${ORVANE_INSTALL_TEST_STOP_AT:-}" = "$1" ] && [ -z "${PKEXEC_UID:-}" ]; then
    kill -KILL $$
  fi
}

# Exit 4 when a process runs a program from the product's folder.
check_not_running() {
  [ -d "$target" ] || return 0
  installed=$(cd "$target" && pwd -P) || return 0
  # One find for every process; the folder's name taken literally, not as a pattern.
  pattern=$(printf '%s' "$installed" | sed 's/[][*?\\]/\\&/g')
  exe=$(find /proc/[0-9]*/exe -maxdepth 0 -lname "$pattern/*" -print -quit 2>/dev/null)
  if [ -n "$exe" ]; then
    pid=${exe#/proc/}
    fail 4 "$id is running (process ${pid%/exe}); close it and try again"
  fi
}

# The parent of process $1; nothing once that has ended, also while it waits to be reaped.
parent_of() {
  set -- $(process_of "$1")
  [ "${1:-Z}" != Z ] && echo "$2"
}

# Ends the script and its group once the script or its parent (the launcher, or the installer) has
# gone. Run in the background: it holds nothing open, no pipe and no lock.
watch_parent() {
  exec </dev/null >/dev/null 2>&1 9>&-
  parent=$PPID
  while [ "$(parent_of $$)" = "$parent" ]; do
    sleep 0.2
  done
  kill -TERM -$$
}

# Puts the installed version back when the script ends between the two renames below.
restore() {
  if [ -e "$1/old" ] && [ ! -e "$target" ] && [ ! -L "$target" ]; then
    mv -T -- "$1/old" "$target"
  fi
}

# Work folders of runs for this product that have ended (the lock is ours), those of this user
# only: the installed version goes back in place when a run ended between its renames, then the
# folders go.
recover() {
  for stale in "./.$id~install."?????? "./.$id~unpack."??????; do
    # Another user's folder may hold a link in place of "old", or become one at any moment.
    [ -d "$stale" ] && [ ! -L "$stale" ] && [ -O "$stale" ] || continue
    restore "$stale" || fail 6 "cannot put back the version that $stale holds"
    rm -rf -- "$stale" || fail 6 "cannot remove $stale"
  done
}

# Prints the first link under the product that is absolute or resolves outside it.
first_link_leading_out() {
  (
    cd -P -- "$product" || exit 1
    find . -type l -exec sh -c '
      root=$1
      shift
      for link do
        to=$(readlink -- "$link")
        resolved=$(realpath -m -- "$link" 2>/dev/null) || resolved=
        case $to in /*) resolved= ;; esac
        case $resolved in
          "$root" | "$root"/*) ;;
          *)
            printf "%s\n" "${link#./}"
            exit 0
            ;;
        esac
      done' sh "$(pwd -P)" {} +
  )
}

# Opens the image on descriptor 4, once: whatever its name leads to later, only what was opened is
# read. The caller's temporary folder holds it, so as root it is read only when the caller could.
open_image() {
  # "command": a redirection that fails ends the shell otherwise, with another exit code.
  command exec 4<"$image" || fail 6 "cannot open the image $image"
  [ -f /dev/fd/4 ] || fail 6 "the image $image is not a regular file"
  [ "$(id -u)" -eq 0 ] && [ "$caller" != 0 ] || return 0
  owner_mode=$(stat -L -c '%u %a' /dev/fd/4) || fail 6 "cannot read the owner of the image $image"
  owner=${owner_mode%% *}
  mode=${owner_mode#* }
  if [ "$owner" != "$caller" ] && [ $((0$mode & 04)) -eq 0 ]; then
    fail 6 "the image $image belongs to user $owner (mode $mode): user $caller may not read it"
  fi
}

# Reads the opened image once, into its private copy and the digest at the same time, and checks
# the digest: the downloaded file may change after the installer checked it, the copy may not.
copy_and_check_image() {
  # The copy is made new and written through the descriptor that made it.
  {
    tee /dev/fd/3 <&4 3>"$work/image"
    echo "$?" >"$work/copy.status"
  } | sha256sum >"$work/digest" || fail 6 "cannot compute the digest of the image"
  exec 4<&-
  [ "$(cat "$work/copy.status")" = 0 ] || fail 6 "cannot copy the image"
  actual=$(cut -d ' ' -f 1 "$work/digest")
  expected=$(printf '%s' "$digest" | tr 'A-F' 'a-f')
  [ "$actual" = "$expected" ] || fail 6 "the image does not have the expected digest"
}

# Unpacks the image on standard input into the product folder. Decompressed by $decompress; GNU
# tar's defaults keep every member inside the folder (leading "/" removed, ".." members refused,
# links that could lead out made last). The member names, as the archive has them, go to
# $work/members.
unpack_image() {
  # As root, tar would keep the archive's modes: set-user-ID programs of root, and files and
  # folders that every user may change. The umask above applies instead, as for an ordinary user.
  { "$decompress" -d -c; echo "$?" >"$work/decompress.status"; } |
    tar -x -v -f - -C "$product" --no-same-owner --no-same-permissions \
      >"$work/members" 2>"$work/tar.errors"
  tar_status=$?
  if grep -q "Member name contains '\.\.'" "$work/tar.errors" ||
    grep -Eq '(^|/)\.\.(/|$)' "$work/members"; then
    fail 6 "the image has members with .. in their paths"
  fi
  if [ "$(cat "$work/decompress.status")" != 0 ] || [ "$tar_status" -ne 0 ]; then
    fail 6 "the image is not a bzip2-compressed tar archive, or cannot be unpacked" \
      "($decompress, tar: $(tail -n 1 "$work/tar.errors"))"
  fi
  if grep -q '^/' "$work/members"; then
    fail 6 "the image has members with absolute paths"
  fi
}

# Held for the whole run, by the script and what it starts: runs for the product take turns.
# Others may write to the folder, so whatever is at the lock's name can change at any moment: the
# lock is made privately and linked in (a link never follows or replaces what the name holds),
# opened for reading only (which creates and changes nothing, wherever a link swapped in leads),
# and used only when what was opened is the plain file under that name.
open_lock() {
  if [ ! -e "$lock" ] && [ ! -L "$lock" ]; then
    made=$(mktemp "$lock.XXXXXX") || fail 6 "cannot make the lock $lock"
    ln -- "$made" "$lock" 2>/dev/null
    rm -f -- "$made"
  fi
  [ ! -L "$lock" ] || fail 6 "the lock $lock is a link"
  # "command": a redirection that fails ends the shell otherwise, with another exit code.
  command exec 9<"$lock" || fail 6 "cannot open the lock $lock"
  opened=$(stat -L -c '%d:%i' /dev/fd/9) && named=$(stat -c '%d:%i' -- "$lock") &&
    [ "$opened" = "$named" ] && [ -f /dev/fd/9 ] || fail 6 "the lock $lock is not a plain file"
}
unpack=
work=
watcher=
trap 'kill $watcher 2>/dev/null; [ -z "$work" ] || restore "$work"; rm -rf -- ${work:+"$work"} ${unpack:+"$unpack"}' EXIT
# A closed output pipe too: the installer has gone, and the install with it.
trap 'exit 6' HUP INT TERM PIPE
# Started first: opening what is at the lock's name may wait (a pipe put there).
watch_parent &
watcher=$!
# Opened once the watcher runs: what is at the image's name may be a pipe by now, and wait.
open_image
open_lock
if ! flock -n 9; then
  say "Waiting for another install of $id to end"
  flock -w 120 9 || fail 6 "another install of $id is still running"
fi
step locked
recover
check_not_running

work=$(mktemp -d "./.$id~install.XXXXXX") || fail 6 "cannot make a work folder in $folder"
# Nothing is decompressed before the digest holds: a decompressor's fault is reached, as root, by
# the expected image alone.
[ -z "$digest" ] || copy_and_check_image
# The product is unpacked alone in a folder beside its place, and under its own name: a link that
# climbs out of it and back in resolves there as it will once the product is in place.
unpack=$(mktemp -d "./.$id~unpack.XXXXXX") || fail 6 "cannot make a work folder in $folder"
product=$unpack/$id

decompress=bzip2
if command -v lbzip2 >/dev/null 2>&1; then decompress=lbzip2; fi
say "Unpacking $id ($decompress)"
mkdir -- "$product" || fail 6 "cannot make the product folder"
if [ -n "$digest" ]; then
  unpack_image <"$work/image"
else
  unpack_image <&4
  exec 4<&-
fi
step unpacked
say "Checking $id"
# Made as the archive says by a root unpack: a disk or memory device open to every user.
device=$(find "$product" \( -type b -o -type c \) -print -quit) ||
  fail 6 "cannot search the unpacked image"
[ -z "$device" ] || fail 6 "the image has the device file ${device#"$product/"}"
leading_out=$(first_link_leading_out) || fail 6 "cannot search the unpacked image"
[ -z "$leading_out" ] || fail 6 "the link $leading_out leads out of the product"

check_not_running
if [ -e "$target" ] || [ -L "$target" ]; then
  mv -T -- "$target" "$work/old" || fail 6 "cannot move the installed version aside"
fi
step aside
mv -T -- "$product" "$target" || fail 6 "cannot put the new version in place"
step placed

say "Installed $id in $folder"
exit 0
