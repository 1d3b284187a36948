#!/bin/sh
# Runs every fuzz target of a ZOX_FUZZ build for a while on seed inputs
# made by the project's own tools, plus the saved regression inputs.
#   fuzz/run.sh BUILD_DIR SECONDS_PER_TARGET
# New corpus entries go to BUILD_DIR/corpus/<target>; crashes make it fail.
set -e
build=$(cd "$1" && pwd)
seconds=${2:-10}
here=$(cd "$(dirname "$0")" && pwd)
"$here/make_corpus.sh" "$build"
status=0
for target in "$build"/fuzz_*; do
  [ -x "$target" ] || continue
  name=$(basename "$target")
  corpus="$build/corpus/$name"
  mkdir -p "$corpus"
  regressions="$here/regressions/$name"
  if [ -d "$regressions" ] && [ -n "$(ls -A "$regressions")" ]; then
    # Every saved crash input must now run cleanly.
    (cd "$build" && "$target" -runs=0 "$regressions" >/dev/null 2>&1) || { echo "$name: regression input fails"; status=1; }
  fi
  echo "fuzzing $name for $seconds s"
  (cd "$build" && "$target" -max_total_time="$seconds" -rss_limit_mb=4096 -timeout=10 \
      -artifact_prefix="$build/crash-$name-" "$corpus" > "$build/$name.log" 2>&1) ||
    { echo "$name: crash (see $build/$name.log)"; tail -30 "$build/$name.log"; status=1; }
  grep -E "DONE|stat::number_of_executed_units" "$build/$name.log" | tail -1
done
exit $status
