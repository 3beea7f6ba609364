#!/usr/bin/env bash
# The page store's layout in the real window: a state in the one-text layout
# of older versions moves into entries with every record, case and verdict the
# same; a damaged IndexedDB file, and one cut to 0 bytes, give their notice,
# take no save and are left byte for byte as they were.
set -uo pipefail
. "$(dirname "$0")/common.sh"

page_script old_layout backup/common.js store/old_layout.js
probe_run "one-text layout" 120 "$work/old_layout.js"
case "$out" in "ok {"*) ;; *) fail "the one-text layout run said: $out" ;; esac
expected="${out#ok }"
{
  printf 'const EXPECTED = '
  node -e 'process.stdout.write(JSON.stringify(process.argv[1]))' "$expected"
  printf ';\n'
} >"$work/expected.js"
page_script after_move backup/common.js "$work/expected.js" store/after_move.js
probe_run "after the move" 90 "$work/after_move.js"
[ "$out" = "ok 2 verified, 0 to check" ] || fail "after the move: $out"

# A flipped header in every database file of the page store. What the
# write-ahead log still holds goes into the file first: SQLite reads a page
# from the log before the file, which would hide the damage.
files="$(find "$XDG_DATA_HOME" -path '*ndexed*' -type f -name '*.sqlite3' | sort)"
[ -n "$files" ] || fail "no IndexedDB files under the data folder: $(find "$XDG_DATA_HOME" -type f | head -20)"
for f in $files; do
  python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()' "$f" \
    || fail "cannot fold the log into $f"
  [ ! -s "$f-wal" ] || fail "the log of $f is not empty"
  printf 'damaged!damaged!' | dd of="$f" bs=1 seek=0 count=16 conv=notrunc status=none
done
before="$(find "$XDG_DATA_HOME" -path '*ndexed*' -type f -exec sha256sum {} + | sort)"
page_script unreadable backup/common.js store/unreadable.js
probe_run "damaged store" 90 "$work/unreadable.js"
case "$out" in "ok 저장된 데이터가 있지만 읽지 못했어요."*) ;; *) fail "on the damaged store: $out" ;; esac
after="$(find "$XDG_DATA_HOME" -path '*ndexed*' -type f -exec sha256sum {} + | sort)"
[ "$before" = "$after" ] || fail "the damaged store changed: $(diff <(echo "$before") <(echo "$after"))"

# A database file cut to 0 bytes: not an empty store but one that cannot be
# read, and left as it is.
rm -rf "$XDG_DATA_HOME" "$XDG_CACHE_HOME"
page_script seal records/seal.js
probe_run seal 90 "$work/seal.js"
case "$out" in "ok "*) ;; *) fail "seal run said: $out" ;; esac
files="$(find "$XDG_DATA_HOME" -path '*ndexed*' -type f -name 'IndexedDB.sqlite3' | sort)"
[ -n "$files" ] || fail "no IndexedDB file after the seal"
for f in $files; do
  python3 -c 'import sqlite3, sys; sqlite3.connect(sys.argv[1]).execute("PRAGMA wal_checkpoint(TRUNCATE)").fetchall()' "$f" \
    || fail "cannot fold the log into $f"
  : >"$f"
done
before="$(find "$XDG_DATA_HOME" -path '*ndexed*' -type f -exec sha256sum {} + | sort)"
probe_run "cut store" 90 "$work/unreadable.js"
case "$out" in "ok 저장된 데이터가 있지만 읽지 못했어요."*) ;; *) fail "on the cut store: $out" ;; esac
after="$(find "$XDG_DATA_HOME" -path '*ndexed*' -type f -exec sha256sum {} + | sort)"
[ "$before" = "$after" ] || fail "the cut store changed: $(diff <(echo "$before") <(echo "$after"))"
for f in $files; do [ ! -s "$f" ] || fail "$f is no longer empty"; done
echo "3 passed, 0 failed"
