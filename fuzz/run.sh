#!/bin/sh
# Runs every fuzz target of a ZOX_FUZZ build for a while on seed inputs
# made by the project's own tools, after replaying the saved regression
# inputs. Targets run side by side, one per processor.
#   fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET
# New corpus entries go to BUILD_DIR/corpus/<target>; a crash makes it fail.
set -e
build=$(cd "$1" && pwd)
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
"$here/make_corpus.sh" "$build"
jobs=$(nproc 2>/dev/null || echo 2)
rm -f "$build"/fuzz-failed-*

fuzz_one() {
  name=$1
  target="$build/$name"
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  regressions="$here/regressions/$name"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    (cd "$build" && "$target" -runs=0 "$regressions" > "$build/$name.regressions.log" 2>&1) ||
      { echo "$name: a saved regression input fails (see $build/$name.regressions.log)"; touch "$build/fuzz-failed-$name"; }
  fi
  case " $skip " in *" $name "*) echo "$name: saved inputs replayed, not fuzzed (ZOX_FUZZ_SKIP)"; return ;; esac
  if (cd "$build" && "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
        -artifact_prefix="$build/crash-$name-" "$corpus" > "$build/$name.log" 2>&1); then
    echo "$name: $(grep -E 'DONE' "$build/$name.log" | tail -1)"
  else
    echo "$name: crash (see $build/$name.log)"
    tail -30 "$build/$name.log"
    touch "$build/fuzz-failed-$name"
  fi
}

running=0
# Targets named in ZOX_FUZZ_SKIP (space-separated) only replay their saved
# inputs; by default every target is fuzzed.
skip=${ZOX_FUZZ_SKIP-}
for target in "$build"/fuzz_*; do
  [ -f "$target" ] && [ -x "$target" ] || continue
  fuzz_one "$(basename "$target")" &
  running=$((running + 1))
  if [ "$running" -ge "$jobs" ]; then
    wait
    running=0
  fi
done
wait
if ls "$build"/fuzz-failed-* >/dev/null 2>&1; then exit 1; fi
