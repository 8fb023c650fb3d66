# Sourced by the scripts that drive the built kavrin on a real X display (Xvfb): their arguments,
# their start on a display of their own, and what every run inside it needs (saying, screenshots,
# failing with a screenshot, waiting for a window, ending the program). Set rw_name (the script's
# name) and rw_tools (the commands it needs) before sourcing; the caller's script runs twice, once
# outside the server to start it and once inside it with --inside.
#   SCRIPT [--build DIR] [--out DIR] [--wm openbox]
#     --build  the build folder holding kavrin and its tools (default: build)
#     --out    where the screenshots, files and logs go (default: DIR/SCRIPT)
#     --wm     a window manager started on the display first (default: none)
# Exit 0 passed, 1 failed, 77 skipped (a tool is missing on this machine).
set -uo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build="$here/build"
out=""
wm=""
inside=0
while [ $# -gt 0 ]; do
  case "$1" in
    --build) build=$(cd "$2" && pwd); shift 2 ;;
    --out) out="$2"; shift 2 ;;
    --wm) wm="$2"; shift 2 ;;
    --inside) inside=1; shift ;;
    *) echo "usage: scripts/$rw_name [--build DIR] [--out DIR] [--wm openbox]" >&2; exit 2 ;;
  esac
done
[ -n "$out" ] || out="$build/$rw_name"
mkdir -p "$out" && out=$(cd "$out" && pwd)

say() { echo "$rw_name [${SECONDS}s]: $*"; }
screenshot() { import -window root "$out/$1.png" 2>/dev/null; }
fail() {
  say "FAILED: $*"
  [ "$inside" -eq 1 ] && screenshot failed && say "the screen: $out/failed.png"
  exit 1
}

if [ "$inside" -eq 0 ]; then
  for tool in Xvfb xdotool python3 import $rw_tools $wm; do
    if ! command -v "$tool" >/dev/null; then
      say "skipped: $tool is missing (scripts/setup installs it)"
      exit 77
    fi
  done
  [ -x "$build/kavrin" ] || fail "no program at $build/kavrin (build it first)"
  limit=${KAVRIN_SMOKE_LIMIT:-300}
  timeout -k 5 "$limit" bash "$here/scripts/with-x" -s "-screen 0 1280x1024x24" \
    bash "$0" --inside --build "$build" --out "$out" ${wm:+--wm "$wm"}
  status=$?
  [ $status -eq 124 ] && fail "the run took longer than $limit seconds"
  exit $status
fi

# ---- inside the X server
home=$(mktemp -d)
pid=""
wmpid=""
stop_program() {
  if [ -n "$pid" ] && kill -0 "$pid" 2>/dev/null; then
    kill "$pid" 2>/dev/null
    sleep 0.5
    kill -9 "$pid" 2>/dev/null
  fi
  pid=""
}
cleanup() {
  stop_program
  [ -n "$wmpid" ] && kill "$wmpid" 2>/dev/null
  rm -rf "$home"
}
trap cleanup EXIT
mkdir -p "$home/config" "$home/data" "$home/work"
patience=3
if [ -n "$wm" ]; then
  "$wm" >/dev/null 2>&1 &
  wmpid=$!
  sleep 1
fi

window_named() {
  local end=$((SECONDS + $1 * patience)) id=""
  while [ $SECONDS -lt $end ]; do
    id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
