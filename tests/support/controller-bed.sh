# shellcheck shell=bash
# The bed of the runs with a controller and no simulated PC: it plugs the
# bench's controller model into a machine, starts the program under test as
# its child, takes "unplug" and "plug [PORT]" on its FIFO and writes what the
# controller received as the bench does. CONTROLLER_BED chooses which:
#   umockdev  (the default) emulated-controller under umockdev's preload: an
#             emulated hidraw node (tests/emulated)
#   gadget    gadget-controller: a USB HID gadget on the real kernel's
#             dummy_hcd, in the guest of scripts/guest-lane.sh (tests/guest)
# Both take the same options.
#
#   controller_bed_command BIN  sets CONTROLLER_BED_COMMAND to the bed's
#                               command in the build's bin/ BIN, without its
#                               options; false, with the reason on stderr,
#                               when it cannot run here
CONTROLLER_BED=${CONTROLLER_BED:-umockdev}

controller_bed_command() {
  local bin=$1 here wrapper
  here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
  case $CONTROLLER_BED in
    umockdev)
      wrapper=$(command -v umockdev-wrapper) \
        || { echo "umockdev-wrapper is not installed (scripts/setup.sh)" >&2; return 1; }
      CONTROLLER_BED_COMMAND=(sh "$here/../emulated/under-umockdev.sh" "$wrapper" "$bin/emulated-controller");;
    gadget)
      [ -d /sys/kernel/config/usb_gadget ] \
        || { echo "no USB gadgets here: the gadget bed runs in the guest of scripts/guest-lane.sh" >&2; return 1; }
      CONTROLLER_BED_COMMAND=("$bin/gadget-controller");;
    *)
      echo "CONTROLLER_BED=$CONTROLLER_BED: neither umockdev nor gadget" >&2; return 1;;
  esac
}
