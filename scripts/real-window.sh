# The helpers of the scripts that drive the built kavrin on a real X display (Xvfb), sourced by
# them (scripts/close-during-save, scripts/hand-over-during-work). Before sourcing, the script sets
#   script  its name, for its lines          out      the folder of its screenshots and logs
#   inside  1 inside the X server, else 0    patience the factor every wait is stretched by
# and, once the program runs, pid (the program's process) and known (window ids to pass over).

say() { echo "$script [${SECONDS}s]: $*"; }

# The whole screen as it is now, into $out/$1.
screenshot() {
  if command -v import >/dev/null; then
    import -window root "$out/$1.png" 2>/dev/null
  else
    xwd -root -silent >"$out/$1.xwd" 2>/dev/null
  fi
}

# Inside the X server a failure keeps the screen it failed on.
fail() {
  say "FAILED: $*"
  [ "$inside" -eq 1 ] && screenshot failed && say "the screen: $out/failed.png"
  exit 1
}

# Outside the X server: skipped (77) when a tool named is missing, failed when the build lacks
# kavrin; else runs the script again inside a new X server (scripts/with-x), bounded by
# KAVRIN_SMOKE_LIMIT seconds (300), and exits with its status.
#   run_inside_x BUILD SCRIPT_PATH OUT TOOL...
run_inside_x() {
  local build=$1 path=$2 where=$3 tool status
  shift 3
  for tool in "$@"; do
    if ! command -v "$tool" >/dev/null; then
      say "skipped: $tool is missing (scripts/setup installs it)"
      exit 77
    fi
  done
  [ -x "$build/kavrin" ] || fail "no program at $build/kavrin (build it first)"
  local limit=${KAVRIN_SMOKE_LIMIT:-300}
  timeout -k 5 "$limit" bash "$(dirname "${BASH_SOURCE[0]}")/with-x" -s "-screen 0 1280x1024x24" \
    bash "$path" --inside --build "$build" --out "$where"
  status=$?
  [ $status -eq 124 ] && fail "the run took longer than $limit seconds"
  exit $status
}

# Starts openbox on the display and waits until it manages windows (its start-up command has
# run); prints its process id.
start_window_manager() {
  local ready
  ready=$(mktemp -u)
  openbox --sm-disable --startup "touch $ready" >/dev/null 2>&1 &
  local wm=$!
  local end=$((SECONDS + 10 * patience))
  while [ ! -e "$ready" ] && [ $SECONDS -lt $end ]; do
    kill -0 "$wm" 2>/dev/null || return 1
    sleep 0.1
  done
  [ -e "$ready" ] || return 1
  rm -f "$ready"
  echo "$wm"
}

# Waits up to $1 seconds (times patience) for a visible window whose title matches $2; prints
# its id.
window_named() {
  local end=$((SECONDS + $1 * patience)) id=""
  while [ $SECONDS -lt $end ]; do
    id=$(xdotool search --onlyvisible --name "$2" 2>/dev/null | tail -1)
    [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}

# The program's shown windows not in $known, one id a line.
new_windows() {
  local id
  for id in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    case " $known " in *" $id "*) continue ;; esac
    echo "$id"
  done
}

# The program's shown window of the progress window's size (272 x 88 inside), if any, among those
# not in $known.
progress_window() {
  local id
  for id in $(new_windows); do
    (
      eval "$(xdotool getwindowgeometry --shell "$id" 2>/dev/null)"
      [ "${WIDTH:-0}" -eq 272 ] && [ "${HEIGHT:-0}" -eq 88 ] && echo "$id"
    )
  done | head -1
}

# The program's shown window with the program's name in its title (a box: "saved", a warning)
# among those not in $known, if any.
program_box() {
  local id
  for id in $(new_windows); do
    xdotool getwindowname "$id" 2>/dev/null | grep -q 'Kavrin' && { echo "$id"; return 0; }
  done
  return 1
}

# A W x H 24-bit BMP of random pixels at FILE: every block of its layer is worth compressing, so
# that its save lasts a moment.
#   noise_picture W H FILE
noise_picture() {
  python3 - "$1" "$2" "$3" <<'EOF'
import os, struct, sys
w, h = int(sys.argv[1]), int(sys.argv[2])
row = (w * 3 + 3) // 4 * 4
data = os.urandom(row * h)
header = struct.pack('<2sIHHI', b'BM', 54 + len(data), 0, 0, 54)
info = struct.pack('<IiiHHIIiiII', 40, w, h, 1, 24, 0, len(data), 2835, 2835, 0, 0)
with open(sys.argv[3], 'wb') as f:
    f.write(header + info + data)
EOF
}

# Answers No ("いいえ(N)") to each question the program asks while it ends (a first start offers
# to keep its built-in sets: brushes, nibs, ...), for up to $1 seconds (times patience); true
# once it has ended.
answer_no_until_gone() {
  local end=$((SECONDS + $1 * patience))
  while [ $SECONDS -lt $end ] && kill -0 "$pid" 2>/dev/null; do
    sleep 0.5
    xdotool key --clearmodifiers alt+n
  done
  ! kill -0 "$pid" 2>/dev/null
}

# Sends WM_DELETE_WINDOW to window $1, as a window manager does when its close button is used.
send_wm_delete() {
  python3 - "$1" <<'EOF'
import ctypes, sys
x = ctypes.CDLL('libX11.so.6')
x.XOpenDisplay.restype = ctypes.c_void_p
x.XOpenDisplay.argtypes = [ctypes.c_char_p]
x.XInternAtom.restype = ctypes.c_ulong
x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long, ctypes.c_void_p]
x.XFlush.argtypes = [ctypes.c_void_p]
x.XCloseDisplay.argtypes = [ctypes.c_void_p]

class ClientMessage(ctypes.Structure):
    _fields_ = [('type', ctypes.c_int), ('serial', ctypes.c_ulong), ('send_event', ctypes.c_int),
                ('display', ctypes.c_void_p), ('window', ctypes.c_ulong),
                ('message_type', ctypes.c_ulong), ('format', ctypes.c_int),
                ('data', ctypes.c_long * 5), ('pad', ctypes.c_long * 19)]

dpy = x.XOpenDisplay(None)
if not dpy:
    sys.exit('no display')
ev = ClientMessage()
ev.type = 33  # ClientMessage
ev.message_type = x.XInternAtom(dpy, b'WM_PROTOCOLS', 0)
ev.format = 32
ev.data[0] = x.XInternAtom(dpy, b'WM_DELETE_WINDOW', 0)
ev.data[1] = 0  # CurrentTime
ev.window = int(sys.argv[1])
if not x.XSendEvent(dpy, ev.window, 0, 0, ctypes.byref(ev)):
    sys.exit('not sent')
x.XFlush(dpy)
x.XCloseDisplay(dpy)
EOF
}
