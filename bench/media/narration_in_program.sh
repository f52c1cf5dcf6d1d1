#!/usr/bin/env bash
# The sample course's narration in the real program: plays lesson 2100.swf in lumora on a private
# Xvfb (clicks through Aulas and the topic tree as a user would), with its sound recorded by
# --record-sound and each painted frame logged with its place in the recording, then compares
# where the narrated scene's first frame was shown with where its speech begins in what was
# heard. The same movie rendered by swfrender --audio gives where the speech begins in the movie
# itself (frame N at (N - 1) / 12 s), so the program's delay is what it adds.
#   narration_in_program.sh BUILD_DIR [FRAME]     (FRAME: the scene's first frame; 109 is 2100's "forca")
set -u
build=$(cd "${1:?build dir}" && pwd)
frame=${2:-109}
fps=12
for tool in Xvfb xdotool od awk; do
    command -v "$tool" > /dev/null || { echo "$tool is not installed: not measured"; exit 77; }
done
work=$(mktemp -d)
trap 'kill $lumora $xvfb 2> /dev/null; wait 2> /dev/null; rm -rf "$work"' EXIT
lumora=; xvfb=
chmod 0700 "$work"

# First sample at least 1 in size on the left, from second $2 of WAV $1 on, over 3 s: seconds.
onset() {
    local skip=$((44 + $(awk -v s="$2" 'BEGIN { printf "%d", s * 44100 }') * 4))
    od -An -v -t d2 -w4 -j "$skip" -N $((44100 * 3 * 4)) "$1" |
        awk -v from="$2" '{ if ($1 >= 1 || $1 <= -1) { printf "%.4f\n", from + (NR - 1) / 44100; exit } }'
}

Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3> "$work/display" > "$work/xvfb.log" 2>&1 &
xvfb=$!
for _ in $(seq 100); do [ -s "$work/display" ] && break; sleep 0.1; done
export DISPLAY=":$(head -n 1 "$work/display" | tr -dc 0-9)"
(cd "$build/course" && XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb \
    QT_LOGGING_RULES='lumora.flash.frames.debug=true;lumora.audio.info=true;lumora.archive.debug=true' \
    exec "$build/src/app/lumora" --record-sound "$work/heard.wav") > "$work/lumora.log" 2>&1 &
lumora=$!
sleep 3
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
click 300 540
sleep 1.5
click 40 130
for y in $(seq 142 3 175); do
    click 60 "$y"
    sleep 0.7
    grep -q 'extracting "2100.swf"' "$work/lumora.log" && break
done
grep -q 'extracting "2100.swf"' "$work/lumora.log" || { echo "lesson 2100.swf was not opened"; tail "$work/lumora.log"; exit 1; }
for _ in $(seq 300); do grep -q "frame $((frame + 24)) shown" "$work/lumora.log" && break; sleep 0.1; done
kill $lumora; wait $lumora 2> /dev/null
shown=$(sed -n "s/.*frame $frame shown at \([0-9.]*\) s of the recorded sound.*/\1/p" "$work/lumora.log" | head -n 1)
[ -n "$shown" ] || { echo "frame $frame was not painted"; exit 1; }
heard=$(onset "$work/heard.wav" "$(awk -v s="$shown" 'BEGIN { print s - 0.5 }')")
"$build/tools/swfrender/swfrender" "$build/content/movies/2100.swf" --audio "$work/render.wav" --ticks $((frame + 24)) > /dev/null 2>&1
due=$(awk -v f="$frame" -v r="$fps" 'BEGIN { printf "%.4f", (f - 1) / r }')
own=$(onset "$work/render.wav" "$(awk -v s="$due" 'BEGIN { print s - 0.5 }')")
echo "2100.swf in lumora (Xvfb, sound recorded by --record-sound):"
echo "  frame $frame painted at ${shown} s of the recorded sound; its speech begins at ${heard} s"
echo "  in the movie itself (swfrender --audio): frame $frame due at ${due} s, its speech begins at ${own} s"
awk -v s="$shown" -v h="$heard" -v d="$due" -v o="$own" 'BEGIN {
    printf "  speech heard %.1f ms after the frame was painted (in the movie: %.1f ms after the frame is due);\n", (h - s) * 1000, (o - d) * 1000
    printf "  the program adds %.1f ms, before the sound device buffer (bench_media_sound measures it)\n", ((h - s) - (o - d)) * 1000 }'
