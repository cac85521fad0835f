# Sourced by the scripts that need a private X screen.
# start_xvfb FIRST LAST SCREEN: starts Xvfb with SCREEN (WxHxD) on the first free display number in
# FIRST..LAST, exports DISPLAY and sets xvfb_pid; returns 1 when no number is free.
start_xvfb() {
  local n
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$3" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    sleep 1
    if kill -0 "$xvfb_pid" 2>/dev/null; then
      export DISPLAY=":$n"
      return 0
    fi
    xvfb_pid=
  done
  return 1
}
