#!/bin/sh
# Installs one product from its image, a tar archive compressed with bzip2, as the folder
# FOLDER/PRODUCT_ID. The image is copied into a private work folder inside FOLDER, checked,
# unpacked into a second private folder beside it, and only then put in place by rename, so that a
# failure at any point leaves the version that was installed before as it was.
#
# Usage: install.sh IMAGE IMAGE_FOLDER PRODUCT_ID INSTALL_FOLDER FOLDER IMAGE_SHA256 DIGEST
#                   [KEY VALUE]...
# A DIGEST that is not empty is the SHA-256 (hex) the copy of the image must have.
# Exit codes: 0 installed; 4 a process runs a program from the product's folder; 6 the
# installation failed, also for an image with another digest, with absolute or ".." members, with
# device files or with links that lead out of the product; 8 FOLDER is not an absolute path of an
# existing, writable folder.
# Progress pieces on standard output end in a carriage return.

set -u
umask 022
PATH=/usr/sbin:/usr/bin:/sbin:/bin
LC_ALL=C
export PATH LC_ALL

say() { printf '%s\r' "$*"; }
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
[ $(($# % 2)) -eq 0 ] || fail 6 "a key without a value"

case $id in
  '' | . | *..* | *[!A-Za-z0-9._-]*) fail 6 "the product identifier is not a plain name" ;;
esac
case $folder in
  /*) ;;
  *) fail 8 "the install folder is not an absolute path: $folder" ;;
esac
if [ ! -d "$folder" ] || [ ! -w "$folder" ]; then
  fail 8 "the install folder is not a writable folder: $folder"
fi
[ -f "$image" ] && [ -r "$image" ] || fail 6 "no image at $image"
case $digest in
  *[!0-9a-fA-F]*) fail 6 "the image digest is not hexadecimal" ;;
esac

target=$folder/$id

# Exit 4 when a process runs a program from the product's folder.
check_not_running() {
  [ -d "$target" ] || return 0
  installed=$(cd "$target" && pwd -P) || return 0
  for exe in /proc/[0-9]*/exe; do
    program=$(readlink "$exe" 2>/dev/null) || continue
    case $program in
      "$installed"/*)
        pid=${exe#/proc/}
        fail 4 "$id is running (process ${pid%/exe}); close it and try again"
        ;;
    esac
  done
}

# Puts the installed version back when the script ends between the two renames below.
restore() {
  if [ -e "$work/old" ] && [ ! -e "$target" ] && [ ! -L "$target" ]; then
    mv -T -- "$work/old" "$target"
  fi
}

# Runs tar with the given options on the decompressed image; fails when bzip2 or tar does.
through_tar() {
  { bzip2 -dc -- "$work/image"; echo "$?" >"$work/bzip2.status"; } | tar "$@" -f -
  tar_status=$?
  [ "$tar_status" -eq 0 ] && [ "$(cat "$work/bzip2.status")" = 0 ]
}

# Prints the first link under the product that is absolute or resolves outside it.
first_link_leading_out() {
  root=$(cd "$product" && pwd -P)
  find "$product" -type l -exec sh -c '
    root=$1
    shift
    for link do
      to=$(readlink -- "$link")
      resolved=$(realpath -m -- "$link" 2>/dev/null) || resolved=
      case $to in /*) resolved= ;; esac
      case $resolved in
        "$root" | "$root"/*) ;;
        *)
          printf "%s\n" "${link#"$root"/}"
          exit 0
          ;;
      esac
    done' sh "$root" {} +
}

check_not_running

unpack=
work=$(mktemp -d "$folder/.$id.install.XXXXXX") || fail 6 "cannot make a work folder in $folder"
trap 'restore; rm -rf -- "$work" ${unpack:+"$unpack"}' EXIT
# A closed output pipe too: the installer has gone, and the install with it.
trap 'exit 6' HUP INT TERM PIPE
# The product is unpacked alone in a folder beside its place, and under its own name: a link that
# climbs out of it and back in resolves there as it will once the product is in place.
unpack=$(mktemp -d "$folder/.$id.unpack.XXXXXX") || fail 6 "cannot make a work folder in $folder"
product=$unpack/$id

say "Copying the image of $id"
cp -- "$image" "$work/image" || fail 6 "cannot copy the image"
# Checked on the private copy: the downloaded file may change after the installer checked it.
if [ -n "$digest" ]; then
  actual=$(sha256sum -- "$work/image" | cut -d ' ' -f 1)
  expected=$(printf '%s' "$digest" | tr 'A-F' 'a-f')
  [ "$actual" = "$expected" ] || fail 6 "the image does not have the expected digest"
fi

say "Checking the image of $id"
through_tar -t -P >"$work/members" || fail 6 "the image is not a bzip2-compressed tar archive"
if grep -q '^/' "$work/members"; then
  fail 6 "the image has members with absolute paths"
fi
if grep -Eq '(^|/)\.\.(/|$)' "$work/members"; then
  fail 6 "the image has members with .. in their paths"
fi

say "Unpacking $id"
mkdir -- "$product" || fail 6 "cannot make the product folder"
# As root, tar would keep the archive's modes: set-user-ID programs of root, and files and folders
# that every user may change. The umask above applies instead, as for an ordinary user.
through_tar -x -C "$product" --no-same-owner --no-same-permissions ||
  fail 6 "cannot unpack the image"
# Made as the archive says by a root unpack: a disk or memory device open to every user.
device=$(find "$product" \( -type b -o -type c \) -print -quit) ||
  fail 6 "cannot search the unpacked image"
[ -z "$device" ] || fail 6 "the image has the device file ${device#"$product/"}"
leading_out=$(first_link_leading_out)
[ -z "$leading_out" ] || fail 6 "the link $leading_out leads out of the product"

check_not_running
if [ -e "$target" ] || [ -L "$target" ]; then
  mv -T -- "$target" "$work/old" || fail 6 "cannot move the installed version aside"
fi
mv -T -- "$product" "$target" || fail 6 "cannot put the new version in place"

say "Installed $id in $folder"
exit 0
