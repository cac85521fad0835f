# Sourced by the scripts that need a private X screen.
# start_xvfb FIRST LAST SCREEN: starts Xvfb with SCREEN (WxHxD) on the first free display number in
# FIRST..LAST, exports DISPLAY and sets xvfb_pid; returns 1 when no number is free.
start_xvfb() {
  local n i
  for n in $(seq "$1" "$2"); do
    [ -e "/tmp/.X$n-lock" ] && continue
    Xvfb ":$n" -screen 0 "$3" -nolisten tcp >/dev/null 2>&1 &
    xvfb_pid=$!
    # The number is ours only when its lock names our server and its socket is there: scripts
    # started at the same moment may both have found it free, and the loser's server, still
    # running for a moment, must not pass for the winner's screen (of another size or depth).
    for i in $(seq 100); do
      kill -0 "$xvfb_pid" 2>/dev/null || break
      if [ "$(tr -dc 0-9 2>/dev/null <"/tmp/.X$n-lock")" = "$xvfb_pid" ] && [ -S "/tmp/.X11-unix/X$n" ]; then
        export DISPLAY=":$n"
        return 0
      fi
      sleep 0.1
    done
    kill "$xvfb_pid" 2>/dev/null || true
    xvfb_pid=
  done
  return 1
}
