#!/bin/sh
# The native folders form layers: each folder includes only itself and the
# folders below it. model <- engine, export, config <- main (config/ sits
# beside src/ and is given by main what it needs of it). Tests, the fuzzer,
# the benchmarks and the tools sit above them all and may include any of them.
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
# Quoted includes of a folder: by their path, of the folder itself or a
# folder below it.
layer() {  # folder, the folders it may include
    folder=$1; shift
    allowed=$(echo "$@" | tr ' ' '|')
    if grep -rnE '^[[:space:]]*#include "' "$folder" | grep -vE "#include \"($allowed)/"; then
        fail "$folder includes a header by a bare name, a relative path or a folder above it (it may include $*)"
    fi
}
layer src/model model
layer src/engine engine model
layer src/export export model
layer config config model
layer src/main main config engine export model
for folder in src/*/; do
    case $folder in
        src/model/ | src/engine/ | src/export/ | src/main/) ;;
        *) fail "$folder is a folder of src/ that no layer names" ;;
    esac
done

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
