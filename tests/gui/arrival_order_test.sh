#!/usr/bin/env bash
# Windows tells a controller's arrival (its USB interface, its HID interface,
# the node changes) in no set order. In each order where the HID interface
# is made last, after every other event, a controller plugged in while the
# program waits for one still takes it from the not-recognized screen to the
# ready screen.
source "$(dirname "$0")/gui-lib.sh"

cases=(
  'nodes-usb-hid|["nodesChanged", "usbInterface", "hidInterface"]'
  'usb-nodes-hid|["usbInterface", "nodesChanged", "hidInterface"]'
  'usb-hid|["usbInterface", "hidInterface"]'
)

program=$(gui_install_program --version 103 --section1-size 300 --section2-size 100 --section3-size 50)
for entry in "${cases[@]}"; do
  gui_case "$entry" order
  bench=$(gui_make_bench)
  printf '%s\n' "{\"language\": \"0x0409\", \"locales\": [\"00000409\"], \"arrivalOrder\": $order}" > "$bench/machine.json"
  gui_start_program "$program" "$bench"
  gui_past_language_screen not-recognized --screen not-recognized
  gui_reference ready --screen ready --device-version 102 --file-version 103

  gui_plug "$bench" 1 '{"kind": "controller", "revision": 102}'
  gui_wait_for_screen 20 "$GUI_WINDOW" "$GUI_EXPECTED/ready.png" \
    || gui_fail "no ready screen once the controller arrived in the order $order"
  [ "$(gui_sent_count "$bench" 1)" -eq 0 ] || gui_fail "reports were sent without Start"
  gui_click_left_button "$GUI_WINDOW" # Close
  gui_expect_clean_exit "$GUI_PROGRAM"
  gui_wait_for 60 gui_instance_lock_is_free || gui_fail "the single-instance lock is still held"
  echo "$GUI_CASE: found"
done
echo "arrival in every order: ok"
