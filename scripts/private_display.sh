# Sourced: start_private_display starts Xvfb on a free display when none is
# set, exports DISPLAY and sets xvfb_pid (empty when a display was set).
start_private_display() {
  xvfb_pid=""
  [ -n "${DISPLAY:-}" ] && return 0
  local n display=""
  for n in $(seq 90 120); do
    [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { display=":$n"; break; }
  done
  Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  export DISPLAY="$display"
  # Up to 60 s on a busy machine.
  for _ in $(seq 600); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.1; done
}
