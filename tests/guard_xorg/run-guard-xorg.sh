#!/usr/bin/env bash
# The display-mode guard against a real X server. Starts Xorg with the dummy video driver
# (1024x768, 800x600 and 640x480) on a free display, runs the X layer's own test against it,
# then runs Lumora three times:
#   1. OK to the question: 800x600 while it runs; the exit button puts 1024x768 back.
#   2. OK to the question, then SIGTERM: 1024x768 comes back too.
#   3. Esc to the question: the program ends and the display was never changed.
# Usage: run-guard-xorg.sh LUMORA LAYER_TEST XORG_CONF WORK_DIR. Exit 77 when it cannot run here.
set -u

lumora=$1
layer_test=$2
conf=$3
work=$4

skip() { echo "SKIP: $*"; exit 77; }

xorg_bin=/usr/lib/xorg/Xorg
[ -x "$xorg_bin" ] || xorg_bin=$(command -v Xorg) || skip "Xorg is not installed"
[ -e /usr/lib/xorg/modules/drivers/dummy_drv.so ] || skip "the dummy video driver is not installed"
for tool in xdotool xrandr; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
[ "$(id -u)" = 0 ] || skip "Xorg with a configuration of its own must be started as root"
[ -x "$lumora" ] || { echo "FAIL: no program at $lumora"; exit 1; }

rm -rf "$work"
mkdir -p "$work/run"
cp "$conf" "$work/xorg.conf"

xorg_pid=
lumora_pid=
cleanup() {
    if [ -n "$lumora_pid" ] && kill -0 "$lumora_pid" 2>/dev/null; then
        kill -KILL "$lumora_pid" 2>/dev/null
        wait "$lumora_pid" 2>/dev/null
    fi
    if [ -n "$xorg_pid" ] && kill -0 "$xorg_pid" 2>/dev/null; then
        kill -TERM "$xorg_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$xorg_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$xorg_pid" 2>/dev/null
        wait "$xorg_pid" 2>/dev/null
    fi
}
trap cleanup EXIT

fail() {
    echo "FAIL: $*"
    for log in "$work"/lumora-*.log; do
        [ -e "$log" ] && { echo "--- $log"; tail -n 30 "$log"; }
    done
    echo "--- xorg.log (errors)"
    grep -E '\(EE\)' "$work/xorg.log" 2>/dev/null | tail -n 20
    exit 1
}

# wait_for SECONDS COMMAND...: true as soon as COMMAND succeeds, false once time is up.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# The server picks a free display number itself and writes it to fd 3.
"$xorg_bin" -displayfd 3 -config "$work/xorg.conf" -noreset -nolisten tcp \
    -logfile "$work/xorg.log" 3>"$work/display" >"$work/xorg.out" 2>&1 &
xorg_pid=$!
display_known() { grep -q '[0-9]' "$work/display" || { kill -0 "$xorg_pid" 2>/dev/null || return 2; return 1; }; }
wait_for 30 display_known || { cat "$work/xorg.out"; fail "Xorg did not start"; }
export DISPLAY=":$(head -n 1 "$work/display" | tr -dc 0-9)"
export QT_QPA_PLATFORM=xcb
unset WAYLAND_DISPLAY
echo "Xorg with the dummy driver on $DISPLAY"

# "WxH" of the screen and of the first connected output's mode.
screen_size() { xrandr --current 2>/dev/null | sed -n 's/^Screen 0:.* current \([0-9]*\) x \([0-9]*\),.*/\1x\2/p'; }
output_mode() {
    xrandr --current 2>/dev/null | sed -n 's/^[^ ]* connected \(primary \)\{0,1\}\([0-9]*x[0-9]*\)+.*/\2/p' | head -n 1
}
display_is() { [ "$(screen_size)" = "$1" ] && [ "$(output_mode)" = "$1" ]; }

wait_for 30 display_is 1024x768 || fail "the server did not come up at 1024x768 (screen $(screen_size))"

# 0. The layer on its own: the mode list in the server's order, growing and shrinking.
# xrandr --verbose lists every mode of an output on a line of its own, in the server's order.
expected_modes=$(xrandr --verbose --current | awk '
    /^[^ \t]/ { take = !done && / connected/; if (take) done = 1; next }
    take && /^  [0-9]+x[0-9]+ \(0x/ { print $1 }' | tr '\n' ' ')
LUMORA_EXPECTED_MODES=$expected_modes "$layer_test" >"$work/layer-test.log" 2>&1 \
    || { cat "$work/layer-test.log"; fail "the X layer's test failed"; }
display_is 1024x768 || fail "the X layer's test left the display at $(screen_size)"
echo "PASS: X layer ($(grep -c '^PASS' "$work/layer-test.log") checks)"

start_lumora() {
    (cd "$work/run" && exec env QT_LOGGING_RULES='lumora.guard=true;lumora.xrandr=true' "$lumora") \
        >"$work/lumora-$1.log" 2>&1 &
    lumora_pid=$!
}
running() { kill -0 "$lumora_pid" 2>/dev/null; }
ended() { ! running; }

# The question is the program's only window while the main window is being created.
question_window() {
    question=$(xdotool search --onlyvisible --name '^Lumora$' 2>/dev/null | head -n 1)
    [ -n "$question" ]
}
answer_question() {
    wait_for 30 question_window || fail "$1: no question was asked"
    [ "$(screen_size)" = 1024x768 ] || fail "$1: the display changed before the answer"
    timeout 20 xdotool windowfocus --sync "$question" key "$2" || fail "$1: could not answer the question"
}

# The main window, shown over the whole 800x600 screen.
main_window() {
    local w WINDOW X Y WIDTH HEIGHT SCREEN
    for w in $(xdotool search --onlyvisible --class '^lumora$' 2>/dev/null); do
        X= Y= WIDTH= HEIGHT=
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
        if [ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] && [ "$X" = 0 ] && [ "$Y" = 0 ]; then
            return 0
        fi
    done
    return 1
}

run_until_shown() {
    start_lumora "$1"
    answer_question "$1" Return
    wait_for 30 display_is 800x600 || fail "$1: the display is $(screen_size), not 800x600, after OK"
    wait_for 30 main_window || fail "$1: the main window did not cover the 800x600 screen"
    running || fail "$1: the program ended by itself"
}

finish() {
    wait_for 30 ended || fail "$1: the program did not end"
    wait "$lumora_pid"
    local status=$?
    lumora_pid=
    [ "$status" = 0 ] || fail "$1: the program exited with status $status"
    display_is 1024x768 || fail "$1: the display is $(screen_size) / $(output_mode) after the end, not 1024x768"
    echo "PASS: $1"
}

# 1. The exit button (716..784 x 497..587). A click that lands before the window takes input
#    is tried again.
run_until_shown exit-button
for _ in 1 2 3; do
    timeout 20 xdotool mousemove --sync 750 540 click 1
    wait_for 10 ended && break
done
finish exit-button

# 2. SIGTERM, as when the desktop session ends.
run_until_shown sigterm
kill -TERM "$lumora_pid"
finish sigterm

# 3. Declined: the program ends without touching the display.
start_lumora declined
answer_question declined Escape
wait_for 30 ended || fail "declined: the program did not end"
grep -q 'switch to 800 x 600' "$work/lumora-declined.log" && fail "declined: a switch was made"
finish declined

echo "4 passed, 0 failed"
