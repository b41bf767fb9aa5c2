# shellcheck shell=bash
# Wine for the runs of the Windows build: the environment (a 64-bit prefix
# of the caller's, no Mono or Gecko installers, no sound drivers: there is no
# sound device, and they would only print errors), and a fresh prefix with
# Wine's udev HID bus on. That bus reads hidraw nodes only with the SDL bus
# off: without libSDL2 the SDL bus fails and the udev one never starts.
#
#   wine_environment PREFIX  exports WINEPREFIX, WINELOADER, WINESERVER and the rest
#   wine_make_prefix         makes WINEPREFIX afresh
#   wine_stop                ends the prefix's wineserver and waits for it

wine_environment() {
  export WINEPREFIX=$1 WINEARCH=win64 WINEDEBUG=-all
  export WINELOADER=/usr/lib/wine/wine64 WINESERVER=/usr/lib/wine/wineserver
  export WINEDLLOVERRIDES="mscoree,mshtml=;winealsa.drv,winepulse.drv,wineoss.drv=d"
  export LANG=C.UTF-8 LC_ALL=C.UTF-8
}

wine_make_prefix() {
  rm -rf "$WINEPREFIX"
  mkdir -p "$(dirname "$WINEPREFIX")"
  "$WINELOADER" wineboot -i && "$WINESERVER" -w &&
  "$WINELOADER" reg add 'HKLM\System\CurrentControlSet\Services\winebus' /v 'Enable SDL' /t REG_DWORD /d 0 /f &&
  "$WINESERVER" -w
}

wine_stop() {
  "$WINESERVER" -k >/dev/null 2>&1 || true
  "$WINESERVER" -w >/dev/null 2>&1 || true
}
