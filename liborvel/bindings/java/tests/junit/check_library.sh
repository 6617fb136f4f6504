#!/usr/bin/env bash
# Checks the dynamic section and the exported natives of liborvel_java (the path given).
set -euo pipefail
library=$1
dynamic=$(readelf -d "$library")
grep -q 'NEEDED.*\[liborvel\.so\]' <<<"$dynamic" || { echo "liborvel.so is not NEEDED"; exit 1; }
if grep -q 'NEEDED.*libjvm' <<<"$dynamic"; then echo "libjvm is NEEDED"; exit 1; fi
grep -q 'RUNPATH.*\[\$ORIGIN' <<<"$dynamic" || { echo "RUNPATH does not begin with \$ORIGIN"; exit 1; }
symbols=$(nm -D --defined-only "$library")
for native in Java_orvel_orvelJNI_Session_1loadFile Java_orvel_orvelJNI_swig_1module_1init Java_orvel_orvelJNI_TAU_1get; do
  grep -qw "$native" <<<"$symbols" || { echo "$native is not exported"; exit 1; }
done
echo "liborvel_java: NEEDED, RUNPATH and natives as expected"
