#!/bin/sh
# The clipboard with another program on a real X display (run on a display of its own, scripts/with-x):
#   1. kavrin-clip copies a picture with layer attributes; xclip lists the bitmap, the PNG and
#      the attributes, and the PNG it reads has the copied pixels, alpha included;
#   2. a PNG put by xclip pastes with those pixels, opaque.
# Arguments: the kavrin-clip program, the picture (a PNG with alpha). The outputs go to a folder
# of the run's own; the copier is waited for until it offers the picture or is gone.
set -eu
tool=$1
picture=$2
out=$(mktemp -d "${TMPDIR:-/tmp}/kavrin-clipboard-x11.XXXXXX")
copier=""
finish() {
  status=$?
  [ -z "$copier" ] || kill "$copier" 2>/dev/null || true
  if [ $status -eq 0 ]; then rm -rf "$out"; else echo "the run's files are in $out"; fi
}
trap finish EXIT
export QT_QPA_PLATFORM=xcb

"$tool" copy "$picture" --title layer --mode 3 --opacity 200 --hold 600 >"$out/copy.log" &
copier=$!

targets=""
while :; do
  targets=$(xclip -o -selection clipboard -t TARGETS 2>/dev/null || true)
  case "$targets" in *application/x-kavrin-qzLayerAttr*) break ;; esac
  kill -0 "$copier" 2>/dev/null || { cat "$out/copy.log"; echo "the copier ended"; exit 1; }
  sleep 0.05
done
printf '%s\n' "$targets" >"$out/targets.txt"
for want in image/bmp image/png application/x-kavrin-qzLayerAttr; do
  if ! grep -qx "$want" "$out/targets.txt"; then
    echo "the clipboard does not offer $want; it offers:"
    cat "$out/targets.txt"
    kill "$copier" 2>/dev/null || true
    exit 1
  fi
done

xclip -o -selection clipboard -t image/png >"$out/copied.png"
"$tool" compare "$picture" "$out/copied.png"

# xclip takes the clipboard over: the copier sees that and ends.
xclip -i -selection clipboard -t image/png "$picture" >/dev/null 2>&1
wait "$copier"
copier=""
grep -q "taken over" "$out/copy.log"

"$tool" paste "$out/pasted.png"
"$tool" compare --opaque "$picture" "$out/pasted.png"
