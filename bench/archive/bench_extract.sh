#!/usr/bin/env bash
# Times the extraction of one 256 MiB movie (the program's own code, through lmrpack extract)
# against `dd bs=1M conv=fsync` copying the same bytes, both flushed to disk, in turns, and
# prints each pair's ratio and the median. Goal: extraction / dd <= 1.15.
#
# usage: bench_extract.sh LMRPACK WORKDIR [RUNS]
# WORKDIR should be on the disk the program extracts to; it is emptied afterwards.
set -euo pipefail

lmrpack=$1
work=$2
runs=${3:-7}
size_mib=256

mkdir -p "$work"
trap 'rm -f "$work"/movie.swf "$work"/lmr.dat "$work"/lmr1.dat "$work"/out-extract "$work"/out-dd' EXIT
cd "$work"

head -c $((size_mib * 1024 * 1024)) /dev/urandom > movie.swf
"$lmrpack" pack lmr.dat lmr1.dat --name 'C:\curso\big.swf' movie.swf > /dev/null
rm -f movie.swf

now() { date +%s%N; }
extract() { "$lmrpack" extract lmr.dat lmr1.dat big.swf out-extract; }
copy() { dd if=lmr.dat of=out-dd bs=1M conv=fsync status=none; }

# Warm-up: both read the archive from the page cache from here on.
extract
copy
cmp -s lmr.dat out-extract || { echo "extraction differs from the archive's bytes" >&2; exit 1; }

ratios=()
echo "run  extract_s  dd_s  ratio"
for ((i = 1; i <= runs; i++)); do
  # Alternate which goes first, so drift in the machine's speed falls on both.
  if ((i % 2)); then
    t0=$(now); extract; t1=$(now); copy; t2=$(now)
    e=$((t1 - t0)); d=$((t2 - t1))
  else
    t0=$(now); copy; t1=$(now); extract; t2=$(now)
    d=$((t1 - t0)); e=$((t2 - t1))
  fi
  r=$(awk -v e="$e" -v d="$d" 'BEGIN { printf "%.3f", e / d }')
  ratios+=("$r")
  awk -v i="$i" -v e="$e" -v d="$d" -v r="$r" 'BEGIN { printf "%3d  %9.3f  %5.3f  %s\n", i, e / 1e9, d / 1e9, r }'
done
median=$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{ a[NR] = $1 } END { print (NR % 2) ? a[(NR + 1) / 2] : (a[NR / 2] + a[NR / 2 + 1]) / 2 }')
echo "extraction of ${size_mib} MiB / dd bs=1M conv=fsync: median ratio ${median} (goal <= 1.15)"
