#!/bin/sh
# The native folders form layers: each folder includes only the folders below
# it. model <- engine, export, config <- main (config/ sits beside src/ and is
# given by main what it needs of it).
set -eu
cd "$(dirname "$0")/../src"
status=0
check() {  # folder, the folders it may not include
    folder=$1; shift
    for banned in "$@"; do
        if grep -rn "^[[:space:]]*#include \"$banned/" "$folder"; then
            echo "$folder includes $banned/" >&2
            status=1
        fi
    done
    # Every header of src/ is spelled by its path under src/.
    if grep -rnE '^[[:space:]]*#include "\.\./' "$folder"; then
        echo "$folder includes a header by a relative path" >&2
        status=1
    fi
}
check model main engine export
check engine main export
check export main engine
check ../config main engine export
check main
exit $status
