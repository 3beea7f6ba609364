#!/bin/sh
# The native folders form layers: each folder includes only the folders below
# it. model <- engine, export, config <- main (config/ sits beside src/ and is
# given by main what it needs of it). Engine and export know nothing of a
# command's call: its shape (model/call.hpp) and message (model/envelope.hpp)
# are main's.
#
# Every project header is spelt by its path: "model/json.hpp" under src/,
# "config/app_context.hpp" for config/. A bare name ("shell.hpp") or a path
# that climbs ("../x.hpp") is refused in src/ and config/; elsewhere (tests,
# fuzz, benchmarks, tools) a bare name may only be a file of the includer's
# own folder, never a header of src/ or config/.
set -eu
cd "$(dirname "$0")/.."
status=0
fail() {
    echo "$1" >&2
    status=1
}
check() {  # folder, the folders it may not include
    folder=$1; shift
    for banned in "$@"; do
        if grep -rn "^[[:space:]]*#include \"$banned" "$folder"; then
            fail "$folder includes $banned"
        fi
    done
}
check src/model main/ engine/ export/ config/
check src/engine main/ export/ config/ model/call.hpp model/envelope.hpp
check src/export main/ engine/ config/ model/call.hpp model/envelope.hpp
check config main/ engine/ export/

# Quoted includes of src/ and config/: by their path only.
if grep -rnE '^[[:space:]]*#include "' src config | grep -vE '#include "(model|engine|export|main|config)/'; then
    fail "src/ and config/ include a header by a bare name or a relative path"
fi

# Elsewhere: a bare name is a file beside the includer.
for file in $(find tests fuzz benchmarks tools -name '*.[ch]pp' -o -name '*.[ch]' 2>/dev/null); do
    dir=$(dirname "$file")
    for name in $(sed -n 's/^[[:space:]]*#include "\([^/"]*\)".*/\1/p' "$file"); do
        if [ ! -f "$dir/$name" ]; then
            fail "$file includes $name by a bare name, and it is not in $dir/"
        fi
    done
done
exit $status
