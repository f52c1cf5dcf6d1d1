#!/usr/bin/env bash
# Times the extraction of one 256 MiB movie (the program's own ExtractMovie) against
# `dd bs=1M conv=fsync` copying the same bytes, both flushed to disk, in turns, and prints each
# run's ratios and their medians. Goal: extraction / dd <= 1.15.
#
# Two figures per run: the extraction timed in-process, as the main window runs it (extract_timed),
# and the whole `lmrpack extract` process, which also pays for loading Qt. dd is always timed as a
# whole process, start-up included. For reference, a third figure sets the extraction against dd
# copying through a block of the same 61,440 bytes that the extraction's buffer is held to.
#
# usage: bench_extract.sh LMRPACK EXTRACT_TIMED WORKDIR [RUNS]
# WORKDIR should be on the disk the program extracts to; it is emptied afterwards.
set -euo pipefail

lmrpack=$1
timed=$2
work=$3
runs=${4:-9}
size_mib=256

mkdir -p "$work"
trap 'rm -f "$work"/movie.swf "$work"/lmr.dat "$work"/lmr1.dat "$work"/out-extract "$work"/out-dd' EXIT
cd "$work"

head -c $((size_mib * 1024 * 1024)) /dev/urandom > movie.swf
"$lmrpack" pack lmr.dat lmr1.dat --name 'C:\curso\big.swf' movie.swf > /dev/null
rm -f movie.swf

now() { date +%s%N; }
copy() { dd if=lmr.dat of=out-dd bs=1M conv=fsync status=none; }
timed_copy() { local t0 t1; t0=$(now); copy; t1=$(now); echo $((t1 - t0)); }
timed_small_copy() { local t0 t1; t0=$(now); dd if=lmr.dat of=out-dd bs=61440 conv=fsync status=none; t1=$(now); echo $((t1 - t0)); }
timed_extract() { "$timed" lmr.dat lmr1.dat big.swf out-extract; }
timed_lmrpack() { local t0 t1; t0=$(now); "$lmrpack" extract lmr.dat lmr1.dat big.swf out-extract; t1=$(now); echo $((t1 - t0)); }

# Warm-up: both read the archive from the page cache from here on.
timed_extract > /dev/null
copy
cmp -s lmr.dat out-extract || { echo "extraction differs from the archive's bytes" >&2; exit 1; }

ratio() { awk -v a="$1" -v b="$2" 'BEGIN { printf "%.3f", a / b }'; }
median() { printf '%s\n' "$@" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }'; }

in_ratios=()
proc_ratios=()
small_ratios=()
echo "run  extract_s  dd_s  ratio    lmrpack_s  dd_s  ratio    dd_60KiB_s  ratio"
for ((i = 1; i <= runs; i++)); do
  # Alternate which goes first, so drift in the machine's speed falls on both.
  if ((i % 2)); then
    e=$(timed_extract); d=$(timed_copy); p=$(timed_lmrpack); d2=$(timed_copy); s=$(timed_small_copy)
  else
    s=$(timed_small_copy); d=$(timed_copy); e=$(timed_extract); d2=$(timed_copy); p=$(timed_lmrpack)
  fi
  r=$(ratio "$e" "$d"); r2=$(ratio "$p" "$d2"); r3=$(ratio "$e" "$s")
  in_ratios+=("$r"); proc_ratios+=("$r2"); small_ratios+=("$r3")
  awk -v i="$i" -v e="$e" -v d="$d" -v r="$r" -v p="$p" -v d2="$d2" -v r2="$r2" -v s="$s" -v r3="$r3" \
    'BEGIN { printf "%3d  %9.3f  %5.3f  %s    %9.3f  %5.3f  %s    %10.3f  %s\n", i, e / 1e9, d / 1e9, r, p / 1e9, d2 / 1e9, r2, s / 1e9, r3 }'
done
echo "extraction of ${size_mib} MiB / dd bs=1M conv=fsync: median ratio $(median "${in_ratios[@]}") (goal <= 1.15)"
echo "whole lmrpack extract process / dd: median ratio $(median "${proc_ratios[@]}")"
echo "extraction / dd bs=61440 conv=fsync: median ratio $(median "${small_ratios[@]}")"
