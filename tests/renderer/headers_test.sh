#!/usr/bin/env bash
# The renderer does not see the window toolkit: no header under renderer/ includes
# platform/forms.h, directly or through another header. Asks the compiler for each header's
# includes (-MM), and on a failure shows the chain that reaches it (-H).
# Usage: headers_test.sh CXX SOURCE_DIR
set -euo pipefail
cxx=$1
root=$2
failed=0
for header in "$root"/renderer/*.h; do
  name=${header#"$root"/}
  deps=$("$cxx" -std=c++20 -I"$root" -x c++ -MM "$header")
  if grep -q 'platform/forms\.h' <<<"$deps"; then
    echo "$name reaches platform/forms.h:" >&2
    "$cxx" -std=c++20 -I"$root" -x c++ -fsyntax-only -H "$header" 2>&1 >/dev/null |
      grep -E '^\.+ ' | grep -v '^\.* /usr/' >&2 || true
    failed=1
  fi
done
[ "$failed" = 0 ] && echo "no header under renderer/ includes platform/forms.h"
exit "$failed"
