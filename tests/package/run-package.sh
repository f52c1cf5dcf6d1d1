#!/usr/bin/env bash
# The Debian package end to end (see CMakeLists.txt). Usage: run-package.sh BUILD_DIR WORK_DIR.
set -u

build=$1
work=$2

skip() { echo "SKIP: $*"; exit 77; }
[ "$(id -u)" = 0 ] || skip "installing the package needs root"
for tool in dpkg dpkg-deb apt-get Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed"
done
if dpkg-query -W -f '${Status}' lumora 2>/dev/null | grep -q 'ok installed'; then
    skip "a lumora package is installed on this machine already; it is left alone"
fi

rm -rf "$work"
mkdir -p "$work/run"
chmod 0700 "$work/run"

xvfb_pid=
lumora_pid=
installed=
cleanup() {
    [ -n "$lumora_pid" ] && kill -KILL "$lumora_pid" 2>/dev/null && wait "$lumora_pid" 2>/dev/null
    if [ -n "$xvfb_pid" ] && kill -0 "$xvfb_pid" 2>/dev/null; then
        kill -TERM "$xvfb_pid" 2>/dev/null
        wait "$xvfb_pid" 2>/dev/null
    fi
    # A failure half-way must not leave the package on the machine.
    [ -n "$installed" ] && DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lumora >/dev/null 2>&1
}
trap cleanup EXIT

failures=0
passed=0
pass() { passed=$((passed + 1)); echo "PASS: $*"; }
fail() {
    echo "FAIL: $*"
    [ -e "$work/lumora.log" ] && { echo "--- lumora.log"; tail -n 30 "$work/lumora.log"; }
    echo "$passed passed, 1 failed"
    exit 1
}

wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -ge "$deadline" ] && return 1
        sleep 0.1
    done
}

# 1. The package, from the project's own install rules.
rm -f "$build"/lumora_*.deb
cmake --build "$build" --target package >"$work/cpack.log" 2>&1 || { tail -n 30 "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$build"/lumora_*_amd64.deb 2>/dev/null | head -n 1)
[ -n "$deb" ] || fail "no lumora_<version>_amd64.deb in $build"
echo "package: $(basename "$deb")"
dpkg-deb --info "$deb" | sed -n 's/^ \(Depends\|Version\|Installed-Size\):/  \1:/p'
dpkg-deb --contents "$deb" >"$work/contents.txt"
for path in ./usr/bin/lumora ./usr/bin/lmrpack ./usr/bin/swfdump ./usr/bin/swfrender \
    ./usr/lib/lumora/modules/lumora_webview.so ./usr/share/lumora/course/lmr.dat ./usr/share/lumora/course/lmr1.dat \
    ./usr/share/applications/org.lumora.Lumora.desktop ./usr/share/metainfo/org.lumora.Lumora.metainfo.xml \
    ./usr/share/icons/hicolor/scalable/apps/org.lumora.Lumora.svg \
    ./usr/share/icons/hicolor/48x48/apps/org.lumora.Lumora.png \
    ./usr/share/icons/hicolor/256x256/apps/org.lumora.Lumora.png \
    ./usr/share/man/man1/lumora.1.gz ./usr/share/man/man1/lmrpack.1.gz ./usr/share/man/man1/swfdump.1.gz \
    ./usr/share/man/man1/swfrender.1.gz ./usr/share/doc/lumora/copyright ./usr/share/doc/lumora/changelog.gz; do
    grep -q " $path\$" "$work/contents.txt" || fail "the package lacks $path"
done
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "no library dependency found by dpkg-shlibdeps"
pass "package built with every part"

# 2. lintian (no errors) and the AppStream metadata.
if command -v lintian >/dev/null; then
    lintian --info "$deb" >"$work/lintian.log" 2>&1
    cat "$work/lintian.log"
    grep -q '^E: ' "$work/lintian.log" && fail "lintian reports errors"
    pass "lintian: no errors"
fi
if command -v appstreamcli >/dev/null; then
    mkdir -p "$work/extract"
    dpkg-deb -x "$deb" "$work/extract"
    appstreamcli validate --no-net "$work/extract/usr/share/metainfo/org.lumora.Lumora.metainfo.xml" \
        || fail "appstreamcli rejects the metadata"
    pass "appstreamcli validate"
fi

# 3. Installed with apt.
apt_log=$work/apt.log
installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends "$deb" >"$apt_log" 2>&1 \
    || { tail -n 20 "$apt_log"; fail "apt-get install"; }
dpkg -L lumora | sort >"$work/installed.txt"
pass "installed ($(wc -l <"$work/installed.txt") paths)"
# The program finds its web view module where the package put it (the folder is built in as
# UTF-16 text, relative to the program's own).
module_dir=$(strings -a -el /usr/bin/lumora | grep -m 1 -E '^/\.\./.*lumora/modules/$')
[ -n "$module_dir" ] && [ -f "/usr/bin${module_dir}lumora_webview.so" ] \
    || fail "the installed program looks for its web view module in /usr/bin${module_dir:-?}"
pass "web view module at /usr/bin${module_dir}"

# 4. Started the way the menu starts it: the entry's command in the entry's folder.
entry=/usr/share/applications/org.lumora.Lumora.desktop
exec_line=$(sed -n 's/^Exec=//p' "$entry" | head -n 1 | sed 's/ *%[fFuUdDnNickvm]//g')
folder=$(sed -n 's/^Path=//p' "$entry" | head -n 1)
[ -n "$exec_line" ] && [ -d "$folder" ] || fail "the entry's Exec ($exec_line) or Path ($folder) is unusable"
echo "menu entry: Exec=$exec_line Path=$folder"

mkdir -p "$work/fb"
Xvfb -displayfd 3 -screen 0 800x600x24 -fbdir "$work/fb" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb_pid=$!
display_known() { grep -q '[0-9]' "$work/display"; }
wait_for 30 display_known || fail "Xvfb did not start"
export DISPLAY=":$(head -n 1 "$work/display" | tr -dc 0-9)"
frame_buffer=$work/fb/Xvfb_screen0

# shellcheck disable=SC2086 # the entry's command line, split as a launcher splits it
(cd "$folder" && exec env XDG_RUNTIME_DIR="$work/run" QT_QPA_PLATFORM=xcb \
    QT_LOGGING_RULES='lumora.shell.debug=true;lumora.archive.debug=true' $exec_line) >"$work/lumora.log" 2>&1 &
lumora_pid=$!

main_window() {
    local w X Y WIDTH HEIGHT SCREEN WINDOW
    for w in $(xdotool search --onlyvisible --class '^lumora$' 2>/dev/null); do
        X= Y= WIDTH= HEIGHT=
        eval "$(xdotool getwindowgeometry --shell "$w" 2>/dev/null)"
        [ "$WIDTH" = 800 ] && [ "$HEIGHT" = 600 ] && [ "$X" = 0 ] && [ "$Y" = 0 ] && return 0
    done
    return 1
}
wait_for 30 main_window || fail "the main window did not cover the 800x600 screen"
wait_for 10 grep -q 'message loop running' "$work/lumora.log" || fail "the program did not start its loop"
pass "main screen shown from the menu entry"

# 5. A lesson: Aulas, then the first topic's branch and its lesson. The tree starts at (10, 122)
#    of the screen; the lesson's row lies under its branch's.
click() { xdotool mousemove --sync "$1" "$2" click 1; sleep 0.3; }
click 300 540
sleep 1.5 # the panel slides in
click 40 130
extracted() { grep -q 'extracting' "$work/lumora.log"; }
for y in $(seq 142 3 175); do
    click 60 "$y"
    wait_for 1 extracted && break
done
extracted || fail "no lesson was extracted after clicks on the lessons' tree"
movie=$(sed -n 's/.*extracting "\{0,1\}\([^" ]*\)"\{0,1\} record.*/\1/p' "$work/lumora.log" | head -n 1)
temp=$work/run/lumora/lmr.ext
wait_for 5 test -s "$temp" || fail "no temp movie file at $temp"
lmrpack extract "$folder/lmr.dat" "$folder/lmr1.dat" "$movie" "$work/expected.swf" || fail "lmrpack extract $movie"
cmp -s "$temp" "$work/expected.swf" || fail "the temp movie file is not $movie as lmrpack extracts it"
# Playing: the stage changes from one moment to the next (the idle animation is hidden then).
sleep 1
cksum "$frame_buffer" >"$work/frame-1"
sleep 1.5
cksum "$frame_buffer" >"$work/frame-2"
cmp -s "$work/frame-1" "$work/frame-2" && fail "the screen did not change while $movie played"
pass "lesson $movie extracted and playing"

# The installed tools on the lesson's movie.
swfdump "$work/expected.swf" >"$work/swfdump.txt" || fail "swfdump on $movie"
grep -q 'ShowFrame' "$work/swfdump.txt" || fail "swfdump printed no frame"
swfrender "$work/expected.swf" --frames 1 --out "$work/frames" >/dev/null || fail "swfrender on $movie"
[ -s "$work/frames/frame-00001.png" ] || fail "swfrender wrote no picture"
for page in lumora lmrpack swfdump swfrender; do
    [ -e "/usr/share/man/man1/$page.1.gz" ] || fail "no manual page for $page"
done
pass "tools and manual pages installed"

# 6. Saída ends the program; the temp movie file goes with it.
click 750 540
wait_for 15 bash -c "! kill -0 $lumora_pid 2>/dev/null" || fail "the program did not end on Saída"
wait "$lumora_pid"
status=$?
lumora_pid=
[ "$status" = 0 ] || fail "the program exited with status $status"
[ -e "$temp" ] && fail "the temp movie file was left behind"
pass "ended by Saída"

# 7. Removed: nothing of it is left.
DEBIAN_FRONTEND=noninteractive apt-get purge -y -q lumora >>"$apt_log" 2>&1 || fail "apt-get purge"
installed=
left=0
while read -r path; do
    case "$path" in
        /usr/share/lumora*|/usr/lib/lumora*|/usr/share/doc/lumora*|*lumora*|*Lumora*)
            [ -e "$path" ] && { echo "left behind: $path"; left=$((left + 1)); } ;;
        *)
            # Shared folders (/usr/bin, /usr/share/man/man1...) stay; files of the package go.
            [ -f "$path" ] && { echo "left behind: $path"; left=$((left + 1)); } ;;
    esac
done <"$work/installed.txt"
[ "$left" = 0 ] || fail "$left paths left after the package was removed"
dpkg-query -W lumora >/dev/null 2>&1 && dpkg-query -W -f '${Status}\n' lumora | grep -qv 'not-installed' \
    && fail "dpkg still knows the package"
pass "removed, nothing left"

echo "$passed passed, 0 failed"
