#!/bin/sh
# Lists every include that goes up the layers of src/ (docs/architecture.md):
# vm 1; files, services 2; display, input, sound 3; render 4; plugins 5
# (it fills hooks of every layer); engine 6. display must not need input either. Exit status 1 when any
# is found.
cd "$(dirname "$0")/../src" || exit 2
rank() {
  case $1 in
    vm) echo 1 ;; files | services) echo 2 ;; display | input | sound) echo 3 ;;
    render) echo 4 ;; plugins) echo 5 ;; engine) echo 6 ;; *) echo 0 ;;
  esac
}
found=0
for file in */*.cpp */*.h; do
  from=${file%%/*}
  for to in $(sed -n 's|^#include "\([a-z]*\)/.*|\1|p' "$file" | sort -u); do
    [ "$to" = "$from" ] && continue
    if [ "$(rank "$to")" -gt "$(rank "$from")" ] || { [ "$from" = display ] && [ "$to" = input ]; }; then
      echo "$file includes $to/"
      found=1
    fi
  done
done
exit $found
