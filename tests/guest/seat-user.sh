#!/usr/bin/env bash
# Runs a program as an unprivileged user at the machine's seat, in the guest
# of the real-kernel lane, which has no logind: first it does for that user
# what logind does for the active session's user, an ACL that lets the user
# read and write every device node udev tagged "uaccess", then it runs the
# program as the user. Started as root, by the controller's bed, once the
# controller is plugged in.
#
# Usage: seat-user.sh USER GRANTS_FILE PROGRAM [ARGUMENTS...]
#   GRANTS_FILE  gets a line "NODE MODE OWNER TAGS" for each hidraw node,
#                and "granted" behind those the user was given
set -uo pipefail
user=$1 grants=$2; shift 2
uid=$(id -u "$user") && gid=$(id -g "$user") || { echo "seat-user: no user $user" >&2; exit 125; }

udevadm settle -t 30
: > "$grants"
for node in /dev/hidraw*; do
  [ -c "$node" ] || continue
  tags=$(udevadm info --query=property --name="$node" | sed -n 's/^CURRENT_TAGS=//p')
  line="$node $(stat -c '%a %U' "$node") ${tags:-none}"
  if [[ $tags == *:uaccess:* ]]; then
    # The node's access list as logind writes it: the owner's and the
    # user's rights, the mask, nothing for the group and the others.
    python3 - "$node" "$uid" <<'PY' || { echo "seat-user: no ACL on $node" >&2; exit 125; }
import os, struct, sys
node, uid = sys.argv[1], int(sys.argv[2])
USER_OBJ, USER, GROUP_OBJ, MASK, OTHER, UNDEFINED = 0x01, 0x02, 0x04, 0x10, 0x20, 0xFFFFFFFF
READ_WRITE = 6
entries = [(USER_OBJ, READ_WRITE, UNDEFINED), (USER, READ_WRITE, uid), (GROUP_OBJ, 0, UNDEFINED),
           (MASK, READ_WRITE, UNDEFINED), (OTHER, 0, UNDEFINED)]
os.setxattr(node, "system.posix_acl_access",
            struct.pack("<I", 2) + b"".join(struct.pack("<HHI", *entry) for entry in entries))
PY
    line="$line granted"
  fi
  echo "$line" >> "$grants"
done

mkdir -p "/tmp/home-$user"
chown "$uid:$gid" "/tmp/home-$user"
exec env HOME="/tmp/home-$user" setpriv --reuid="$uid" --regid="$gid" --clear-groups --inh-caps=-all \
  --bounding-set=-all -- "$@"
