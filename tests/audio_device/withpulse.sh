#!/usr/bin/env bash
# Runs a test with a sound server of its own: PulseAudio with a null sink, in a private runtime
# folder, stopped afterwards. Exit 77 (skipped) where PulseAudio is not installed.
set -u
command -v pulseaudio > /dev/null || { echo "pulseaudio not installed: skipped"; exit 77; }
runtime=$(mktemp -d)
export XDG_RUNTIME_DIR="$runtime" PULSE_RUNTIME_PATH="$runtime/pulse" HOME="$runtime"
pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --log-target=stderr --log-level=error \
  -L module-null-sink -L module-native-protocol-unix > "$runtime/server.log" 2>&1 &
server=$!
for _ in $(seq 50); do
  [ -S "$runtime/pulse/native" ] && break
  sleep 0.1
done
if [ ! -S "$runtime/pulse/native" ]; then
  echo "the sound server did not start:"; cat "$runtime/server.log"
  kill "$server" 2> /dev/null; rm -rf "$runtime"; exit 77
fi
"$@"
status=$?
kill "$server" 2> /dev/null
wait "$server" 2> /dev/null
rm -rf "$runtime"
exit $status
