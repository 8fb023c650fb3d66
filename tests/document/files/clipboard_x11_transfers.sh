#!/bin/sh
# Pictures of another program that are slow to come, on a real X display (run on a display of its
# own, scripts/with-x):
#   1. a picture handed over piece by piece for longer than Qt's own fetch waits in all (a small
#      picture paced like a print-size one) pastes whole;
#   2. a picture of several megabytes from xclip pastes whole;
#   3. an owner that announces a PNG and never hands it over, and one that stops part-way, make
#      the paste say it did not get the picture, once the wait set for it has passed;
#   4. an owner that hands garbage over as a PNG pastes as no picture.
# Arguments: the kavrin-clip program, the owner program (tests/support/x11_clipboard_owner.cpp),
# a small PNG, a folder for the outputs.
set -eu
tool=$1
owner=$2
picture=$3
out=$4
rm -rf "$out"
mkdir -p "$out"
export QT_QPA_PLATFORM=xcb

# Starts the owner with the arguments given and waits until it holds the clipboard.
pid=""
offer() {
  "$owner" "$@" >"$out/owner.log" 2>&1 &
  pid=$!
  tries=0
  until grep -q ready "$out/owner.log"; do
    tries=$((tries + 1))
    if [ $tries -gt 100 ] || ! kill -0 "$pid" 2>/dev/null; then
      echo "the owner did not take the clipboard: $*"
      cat "$out/owner.log"
      exit 1
    fi
    sleep 0.1
  done
}
release() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
}

# 1. 213 bytes in pieces of 24, 750 ms apart: about 7 seconds in all.
offer "$picture" image/png paced 24 750
start=$(date +%s)
"$tool" paste "$out/paced.png"
took=$(($(date +%s) - start))
release
"$tool" compare --opaque "$picture" "$out/paced.png"
if [ $took -lt 6 ]; then
  echo "the paced transfer took $took s: it does not outlast five seconds"
  exit 1
fi

# 2. Several megabytes from xclip, where ImageMagick can make them.
if command -v convert >/dev/null; then
  convert -size 1400x1400 xc: +noise Random "$out/noise.png"
  xclip -quiet -i -selection clipboard -t image/png "$out/noise.png" >/dev/null 2>&1 &
  pid=$!
  tries=0
  until xclip -o -selection clipboard -t TARGETS 2>/dev/null | grep -qx image/png; do
    tries=$((tries + 1))
    [ $tries -lt 100 ] || { echo "xclip did not take the clipboard"; exit 1; }
    sleep 0.1
  done
  "$tool" paste "$out/noise-pasted.png"
  release
  "$tool" compare --opaque "$out/noise.png" "$out/noise-pasted.png"
fi

# 3. Nothing handed over: said, after the wait of one second.
for how in silent stalled; do
  offer "$picture" image/png $how
  status=0
  "$tool" paste "$out/$how.png" --wait 1 2>"$out/$how.err" || status=$?
  release
  if [ $status -ne 5 ] || ! grep -q "did not hand its picture over" "$out/$how.err"; then
    echo "an owner that is $how: exit $status"
    cat "$out/$how.err"
    exit 1
  fi
done

# 4. Garbage under the PNG's name.
head -c 5000 "$tool" >"$out/garbage.png"
offer "$out/garbage.png" image/png paced 4096 0
status=0
"$tool" paste "$out/garbage-pasted.png" 2>"$out/garbage.err" || status=$?
release
if [ $status -ne 2 ] || ! grep -q "no picture on the clipboard" "$out/garbage.err"; then
  echo "garbage as a PNG: exit $status"
  cat "$out/garbage.err"
  exit 1
fi
echo "all transfers as expected"
