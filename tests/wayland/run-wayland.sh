#!/usr/bin/env bash
# Starts weston's headless backend at 1920 x 1080 (pixman renderer, so that its screenshooter
# sees real pixels) in a private runtime directory, then runs each test command given on it with
# Qt's Wayland platform. Usage: run-wayland.sh WORK_DIR "PROGRAM [ARGS]"... Exit 77 when weston
# or Qt's Wayland plugin is missing.
set -u

work=$1
shift

skip() { echo "SKIP: $*"; exit 77; }
command -v weston >/dev/null || skip "weston is not installed"
command -v weston-screenshooter >/dev/null || skip "weston-screenshooter is not installed"
plugin_dir=$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
ls "$plugin_dir"/platforms/libqwayland-*.so >/dev/null 2>&1 || skip "Qt's Wayland platform plugin (qt6-wayland) is not installed"

rm -rf "$work"
mkdir -p "$work"
# The compositor's socket lives in a runtime directory of its own, closed to others (as root in
# CI there is no session to provide one).
runtime=$(mktemp -d "${TMPDIR:-/tmp}/lumora-wayland.XXXXXX")
chmod 0700 "$runtime"
socket=lumora-test

weston_pid=
cleanup() {
    if [ -n "$weston_pid" ] && kill -0 "$weston_pid" 2>/dev/null; then
        kill -TERM "$weston_pid" 2>/dev/null
        for _ in $(seq 50); do kill -0 "$weston_pid" 2>/dev/null || break; sleep 0.1; done
        kill -KILL "$weston_pid" 2>/dev/null
        wait "$weston_pid" 2>/dev/null
    fi
    rm -rf "$runtime"
}
trap cleanup EXIT

# No fades: the output and new windows show at once, so a screenshot taken as soon as the
# window is up shows its real colours, however slowly the machine starts the program.
cat >"$runtime/weston.ini" <<'INI'
[shell]
startup-animation=none
animation=none
close-animation=none
focus-animation=none
INI
# --debug lets clients use the screenshooter.
XDG_RUNTIME_DIR=$runtime weston --config="$runtime/weston.ini" --backend=headless-backend.so --use-pixman \
    --width=1920 --height=1080 --socket=$socket --idle-time=0 --debug --shell=desktop-shell.so \
    >"$work/weston.log" 2>&1 &
weston_pid=$!
for _ in $(seq 100); do
    [ -S "$runtime/$socket" ] && break
    kill -0 "$weston_pid" 2>/dev/null || break
    sleep 0.1
done
if [ ! -S "$runtime/$socket" ]; then
    echo "FAIL: weston did not start"
    cat "$work/weston.log"
    exit 1
fi
# The tests give their programs runtime directories of their own: the socket is named by path.
export XDG_RUNTIME_DIR=$runtime
export WAYLAND_DISPLAY=$runtime/$socket
export QT_QPA_PLATFORM=wayland
export LUMORA_TEST_OUT=$work # pictures kept for a look when a comparison fails
unset DISPLAY
echo "weston headless at 1920x1080 on $WAYLAND_DISPLAY"

passed=0
failed=0
for command in "$@"; do
    # shellcheck disable=SC2086 # a program and its test functions
    set -- $command
    name=$(basename "$1")
    if (cd "$work" && "$@") >"$work/$name.log" 2>&1; then
        passed=$((passed + 1))
        echo "PASS: $command"
    else
        failed=$((failed + 1))
        echo "FAIL: $command"
        grep -E '^(FAIL|QWARN|QFATAL)|Loc:|Totals' -A2 "$work/$name.log" | head -n 60
    fi
done
echo "$passed passed, $failed failed"
[ "$failed" = 0 ]
