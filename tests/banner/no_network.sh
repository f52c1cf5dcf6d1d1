#!/usr/bin/env bash
# Starts the real program on a private X server, clicks through its menus for a while and
# shows that it opened no IPv4 or IPv6 socket at all (X11 itself runs over a unix socket).
# Every socket() and connect() of the program and its children is traced with strace.
# Usage: no_network.sh <lumora> <working directory>
set -uo pipefail

lumora=$1
workdir=$2
tmp=$(mktemp -d)
xvfb_pid=
strace_pid=

cleanup() {
  [ -n "$strace_pid" ] && kill "$strace_pid" 2>/dev/null
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }

for tool in Xvfb xdotool strace; do
  command -v "$tool" >/dev/null || fail "$tool is not installed (scripts/packages.txt)"
done

# The tracer must be able to see an inet connection at all, or an empty log proves nothing.
strace -f -qq -e trace=socket,connect -o "$tmp/control.log" bash -c 'exec 3<>/dev/tcp/127.0.0.1/9' 2>/dev/null
if ! grep -q 'AF_INET' "$tmp/control.log"; then
  echo "strace cannot trace here; skipping" >&2
  exit 77
fi

# A display of our own, reachable only over its unix socket. Xvfb picks a free number itself:
# tests that each looked for one at the same moment could pick the same.
Xvfb -displayfd 3 -screen 0 800x600x24 -nolisten tcp 3>"$tmp/display" >"$tmp/xvfb.log" 2>&1 &
xvfb_pid=$!
for _ in $(seq 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
display=$(head -n1 "$tmp/display" 2>/dev/null)
[ -n "$display" ] && [ -e "/tmp/.X11-unix/X$display" ] || fail "Xvfb did not start"
export DISPLAY=":$display"
unset QT_QPA_PLATFORM

cd "$workdir" || fail "no working directory $workdir"
strace -f -qq -e trace=socket,connect -o "$tmp/lumora.log" "$lumora" >"$tmp/lumora.out" 2>&1 &
strace_pid=$!

# The program is the tracer's child.
lumora_pid=
for _ in $(seq 100); do
  lumora_pid=$(pgrep -P "$strace_pid" | head -n1)
  [ -n "$lumora_pid" ] && break
  sleep 0.1
done
[ -n "$lumora_pid" ] || fail "the program did not start"
window=
for _ in $(seq 200); do
  window=$(xdotool search --onlyvisible --pid "$lumora_pid" 2>/dev/null | head -n1)
  [ -n "$window" ] && break
  kill -0 "$lumora_pid" 2>/dev/null || break
  sleep 0.1
done
[ -n "$window" ] || { cat "$tmp/lumora.out" >&2; fail "the program showed no window"; }

click() { xdotool mousemove "$1" "$2" click 1; sleep "${3:-0.6}"; }
# Whatever message box or full-screen picture a command opened goes away again.
dismiss() {
  xdotool mousemove 400 300 key --clearmodifiers Return; sleep 0.3
  xdotool key --clearmodifiers Escape; sleep 0.3
}

for round in 1 2; do
  click 309 543           # Aulas: the topic panel slides in
  click 120 150           # a topic in the tree
  dismiss
  click 466 543           # Exercícios Resolvidos
  click 120 170
  dismiss
  click 150 40            # the background
  click 590 542 1.0       # Exercícios Propostos
  dismiss
  click 674 544           # help
  click 400 300           # closes it
  dismiss
  click 737 64            # credits
  click 400 300
  dismiss
  click 450 5             # where the banner strip would come down
  kill -0 "$lumora_pid" 2>/dev/null || fail "the program ended during round $round"
done

if grep -q 'libQt6WebEngine' "/proc/$lumora_pid/maps"; then
  fail "the web engine was loaded although no banner was shown"
fi

click 750 542 0.2         # Saída
for _ in $(seq 100); do kill -0 "$strace_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$lumora_pid" 2>/dev/null; then
  echo "the program did not end on Saída; ending it" >&2
  kill -TERM "$lumora_pid"
  sleep 2
fi
wait "$strace_pid" 2>/dev/null
strace_pid=

grep -q 'socket(' "$tmp/lumora.log" || fail "the trace saw no socket at all (not even X11's)"
echo "sockets and connects seen: $(grep -c -E 'socket\(|connect\(' "$tmp/lumora.log")"
if grep -E 'AF_INET6?[^_]|AF_INET6?$' "$tmp/lumora.log" >"$tmp/inet.log"; then
  cat "$tmp/inet.log" >&2
  fail "the program opened network sockets"
fi
echo "no IPv4 or IPv6 socket"
