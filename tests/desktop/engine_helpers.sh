# Sourced. Waits (90 s at most, for a busy machine) until the web engine's helper processes of
# this profile (XDG_DATA_HOME) have ended; false when they are still there.
# They outlive the window and write the page's storage to disk as they end.
engine_helpers_ended() {
  local p busy end=$((SECONDS + 90))
  while [ "$SECONDS" -lt "$end" ]; do
    busy=""
    for p in $(pgrep '^WebKit'); do
      if tr '\0' '\n' 2>/dev/null <"/proc/$p/environ" | grep -qxF "XDG_DATA_HOME=$XDG_DATA_HOME"; then
        busy=yes
        break
      fi
    done
    [ -z "$busy" ] && return 0
    sleep 0.1
  done
  return 1
}
