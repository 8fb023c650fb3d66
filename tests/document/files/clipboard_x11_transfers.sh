#!/bin/sh
# Pictures of another program that are slow to come, on a real X display (run on a display of its
# own, scripts/with-x):
#   1. a picture handed over piece by piece for longer than Qt's own fetch waits in all (a small
#      picture paced like a print-size one, announced as large as one) pastes whole;
#   2. a picture of several megabytes from xclip pastes whole;
#   3. an owner that announces a PNG and never hands it over, one that stops part-way, and one
#      that answers nothing at all make the paste say so, once the wait set for it has passed;
#   4. an owner that hands a byte every three seconds (the patience would restart with each one)
#      makes the paste end, said, long before the picture would be whole;
#   5. a small picture announced as 1 GiB pastes whole under an address-space cap of 1.2 GB
#      (nothing is reserved for what is announced);
#   6. an owner that hands garbage over as a PNG pastes as no picture.
# Arguments: the kavrin-clip program, the owner program (tests/support/x11_clipboard_owner.cpp),
# a small PNG. Every file goes to a folder of the run's own, so runs at once never meet; every
# wait for a helper lasts until the helper is ready or gone (the test's own limit bounds it).
set -eu
tool=$1
owner=$2
picture=$3
out=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-clipboard-x11.XXXXXX")
pid=""
finish() {
  status=$?
  [ -z "$pid" ] || { kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; }
  if [ $status -eq 0 ]; then rm -rf "$out"; else echo "the run's files are in $out"; fi
}
trap finish EXIT
export QT_QPA_PLATFORM=xcb

fail() {
  echo "$*"
  exit 1
}

# Starts the owner with the arguments given and waits until it holds the clipboard, or is gone.
offer() {
  "$owner" "$@" >"$out/owner.log" 2>&1 &
  pid=$!
  until grep -q ready "$out/owner.log"; do
    kill -0 "$pid" 2>/dev/null || { cat "$out/owner.log"; fail "the owner did not take the clipboard: $*"; }
    sleep 0.05
  done
}
release() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=""
}

# Pastes into $out/$1.png with the further arguments and checks the exit status ($2) and, for a
# failure, the words ($3).
paste_expect() {
  name=$1 want=$2 words=$3
  shift 3
  status=0
  "$tool" paste "$out/$name.png" "$@" 2>"$out/$name.err" || status=$?
  if [ $status -ne "$want" ] || { [ -n "$words" ] && ! grep -q "$words" "$out/$name.err"; }; then
    cat "$out/$name.err"
    fail "$name: exit $status, expected $want"
  fi
}

# 1. 213 bytes in pieces of 24, 750 ms apart (about 7 seconds in all), announced as 4 MiB.
offer "$picture" image/png paced 24 750 4194304
start=$(date +%s)
paste_expect paced 0 ""
took=$(($(date +%s) - start))
release
"$tool" compare --opaque "$picture" "$out/paced.png"
[ $took -ge 6 ] || fail "the paced transfer took $took s: it does not outlast five seconds"

# 2. Several megabytes from xclip, where ImageMagick can make them. xclip holds the clipboard once
# it lists the picture; it is waited for as long as it runs.
if command -v convert >/dev/null; then
  convert -size 1400x1400 xc: +noise Random "$out/noise.png"
  xclip -quiet -i -selection clipboard -t image/png "$out/noise.png" >/dev/null 2>&1 &
  pid=$!
  until xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png; do
    kill -0 "$pid" 2>/dev/null || fail "xclip did not take the clipboard"
    sleep 0.05
  done
  paste_expect noise-pasted 0 ""
  release
  "$tool" compare --opaque "$out/noise.png" "$out/noise-pasted.png"
fi

# 3. Nothing handed over: said, after the wait of one second.
for how in silent stalled; do
  offer "$picture" image/png $how
  paste_expect "$how" 5 "did not hand its picture over" --wait 1
  release
done
# An owner that does not even say what it offers offers nothing.
offer "$picture" image/png mute
paste_expect mute 2 "no picture on the clipboard" --wait 1
release

# 4. A byte every three seconds: the whole transfer has the time its size takes at the slowest
# pace of a working program, and ends, said (the picture would take ten minutes).
offer "$picture" image/png paced 1 3000
paste_expect trickle 5 "did not hand its picture over"
release

# 5. Announced as 1 GiB, under a cap of 1.2 GB (not under AddressSanitizer, whose shadow memory
# takes more address space than that).
if ! ldd "$tool" 2>/dev/null | grep -q libasan; then
  offer "$picture" image/png paced 4096 0 1073741824
  status=0
  (ulimit -v 1200000 && "$tool" paste "$out/announced.png") 2>"$out/announced.err" || status=$?
  release
  [ $status -eq 0 ] || { cat "$out/announced.err"; fail "a picture announced as 1 GiB: exit $status"; }
  "$tool" compare --opaque "$picture" "$out/announced.png"
fi

# 6. Garbage under the PNG's name.
head -c 5000 "$tool" >"$out/garbage.png"
offer "$out/garbage.png" image/png paced 4096 0
paste_expect garbage-pasted 2 "no picture on the clipboard"
release
echo "all transfers as expected"
