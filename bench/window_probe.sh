#!/usr/bin/env bash
# The game measured from outside, as a player runs it: the real executables in
# a real X window (an Xvfb server), audio through SDL's disk driver, on the
# start screen, a typing story page and the stage test entry. Prints nothing;
# writes the figures as JSON (see bench/window_probe.py) for bench/table.py.
#
#   bench/window_probe.sh OUT_JSON [SECONDS] [RUNS]
#
# WINDOW_PROBE_DISPLAY=N uses the display :N (default: the first free one);
# WINDOW_PROBE_BUILD=DIR measures the executables of another build folder
# (default build/release, built here); WINDOW_PROBE_SHOTS=DIR keeps an xwd
# dump of each screen.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
out="$(realpath -m "$1")"
seconds="${2:-8}"
runs="${3:-3}"

packages=(xvfb xdotool x11-apps)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""
  [ "$(id -u)" -eq 0 ] || sudo="sudo"
  echo "window probe: installing ${missing[*]}" >&2
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

cmake --preset release >/dev/null
targets=(present_probe)
build="${WINDOW_PROBE_BUILD:-build/release}"
[ -n "${WINDOW_PROBE_BUILD:-}" ] || targets+=(pelmarino pelmarino-stage-test demo_content)
cmake --build --preset release -j "$(nproc)" --target "${targets[@]}" >&2

work="$(mktemp -d)"
xvfb_pid=""
cleanup() {
  [ -z "$xvfb_pid" ] || kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
if [ -n "${WINDOW_PROBE_DISPLAY:-}" ]; then
  Xvfb ":$WINDOW_PROBE_DISPLAY" -screen 0 1280x720x24 -nolisten tcp 2>"$work/xvfb.log" &
  xvfb_pid=$!
  display="$WINDOW_PROBE_DISPLAY"
else
  exec 3>"$work/display"
  Xvfb -displayfd 3 -screen 0 1280x720x24 -nolisten tcp 2>"$work/xvfb.log" &
  xvfb_pid=$!
  for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
  display="$(head -n1 "$work/display")"
fi
for _ in $(seq 100); do
  DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null 2>&1 && break
  sleep 0.1
done
DISPLAY=":$display" xdotool getdisplaygeometry >/dev/null || {
  cat "$work/xvfb.log" >&2
  exit 1
}

python3 bench/window_probe.py --display "$display" --x-pid "$xvfb_pid" \
  --build "$(realpath "$build")" --counter "$(realpath build/release/bench/libpresent_probe.so)" \
  --out "$out" --seconds "$seconds" --runs "$runs" ${WINDOW_PROBE_SHOTS:+--shots "$WINDOW_PROBE_SHOTS"}
