#!/usr/bin/env bash
# A nearly full disk: the profile lies on a small tmpfs with little room left.
# The first seal after a start over 1,000 signed records, and a restore of
# 1,000 records over 5, either store their whole result or leave the store as
# it was; a notice saying nothing changed is true; after the disk is freed, a
# restart finds one or the other.
set -uo pipefail
. "$(dirname "$0")/common.sh"
[ "$(id -u)" = 0 ] || { echo "a tmpfs needs root"; exit 77; }
mnt="$work/small"
mkdir -p "$mnt"
mount -t tmpfs -o size=40m tmpfs "$mnt" || { echo "cannot mount a tmpfs"; exit 77; }
trap 'umount -l "$mnt" 2>/dev/null; cleanup' EXIT
export XDG_DATA_HOME="$mnt/data"
here="$(cd "$(dirname "$0")" && pwd)"

page_script seal backup/common.js store_full/digest.js store_full/seal.js
page_script restore backup/common.js store_full/digest.js store_full/restore.js
page_script find backup/common.js store_full/digest.js store_full/find.js
page_script settle backup/common.js store_full/settle.js

# Profile $1 (kept in $work/$1): the one-text state of file $2, moved into
# entries by one start; `before` is what it holds.
make_profile() {
  {
    printf 'const SEED = '
    node -e 'process.stdout.write(JSON.stringify(require("fs").readFileSync(process.argv[1], "utf8")))' "$2"
    printf ';\n'
  } >"$work/seed_text.js"
  page_script seed "$work/seed_text.js" store_full/seed.js
  probe_run "seed $1" 120 "$work/seed.js"
  [ "$out" = ok ] || fail "seeding $1: $out"
  probe_run "first start $1" 120 "$work/settle.js"
  [ "$out" = ok ] || fail "the first start of $1 said: $out"
  probe_run "second start $1" 120 "$work/find.js"
  case "$out" in "ok "*) ;; *) fail "the second start of $1 said: $out" ;; esac
  rm -rf "$work/$1"
  cp -a "$XDG_DATA_HOME" "$work/$1"
}

# Puts profile $1 in place with $2 KiB left free on the tmpfs.
fill_to() {
  rm -rf "$XDG_DATA_HOME" "$mnt/filler"
  cp -a "$work/$1" "$XDG_DATA_HOME"
  sync
  local avail
  avail="$(df --output=avail -B1024 "$mnt" | tail -n 1)"
  [ "$avail" -gt "$2" ] || fail "only $avail KiB free on the tmpfs"
  fallocate -l "$(( (avail - $2) * 1024 ))" "$mnt/filler" || fail "cannot fill the tmpfs"
}

rm -rf "$XDG_DATA_HOME"
mkdir -p "$XDG_DATA_HOME"
"$HEARTHLOG_INVOKE" get_device_signer_info >/dev/null || fail "no device key"
node "$here/../../benchmarks/startup/seed_signed_state.mjs" "$HEARTHLOG_INVOKE" 1000 "$work/signed.json" >/dev/null \
  || fail "cannot seal the records"
make_profile signed "$work/signed.json"
signed_before="${out#ok }"
signed_before="${signed_before%% |*}"
node -e '
  const records = Array.from({ length: 5 }, (_, i) => ({ id: `REC_old_${i}`, ts: "2025-03-02T01:00:00.000Z",
    actor: { type: "학부모", name: "김민원" }, place: "교실", summary: `예전 기록 ${i}` }));
  require("fs").writeFileSync(process.argv[1], JSON.stringify({ v: 10, tab: "records", selectedCaseId: null, records, cases: {} }));
' "$work/five.json"
make_profile five "$work/five.json"
five_before="${out#ok }"
five_before="${five_before%% |*}"

set -- $signed_before
signed_count="$1" signed_all="$2"
set -- $five_before
five_count="$1" five_all="$2"
[ "$signed_count" = 1000 ] && [ "$five_count" = 5 ] || fail "seeded $signed_count and $five_count records"

passed=0 failed_saves=0
# KiB left free: from room for everything down to none.
for free in ${HEARTHLOG_FULL_DISK_KIB:-3000 1500 600 200 60 0}; do
  # The first seal after a start.
  fill_to signed "$free"
  probe_run "seal with $free KiB free" 180 "$work/seal.js"
  notice="${out#ok }"
  case "$out" in "ok "*) ;; *) fail "seal with $free KiB free: $out" ;; esac
  rm -f "$mnt/filler"
  probe_run "after the seal" 120 "$work/find.js"
  set -- ${out#ok }
  count="$1" all="$2" old="$3"
  case "$notice" in
    "봉인 완료"*) [ "$count" = 1001 ] && [ "$old" = "$signed_all" ] || fail "sealed with $free KiB free, then: $out" ;;
    *"아무것도 바뀌지 않았어요"*)
      failed_saves=$((failed_saves + 1))
      [ "$count" = 1000 ] && [ "$all" = "$signed_all" ] || fail "'nothing changed' with $free KiB free, then: $out" ;;
    *) failed_saves=$((failed_saves + 1))
      [ "$old" = "$signed_all" ] && { [ "$count" = 1000 ] || [ "$count" = 1001 ]; } \
        || fail "seal failed with $free KiB free ($notice), then: $out" ;;
  esac
  passed=$((passed + 1))

  # A restore of 1,000 records over 5.
  fill_to five "$free"
  probe_run "restore with $free KiB free" 180 "$work/restore.js"
  notice="${out#ok }"
  case "$out" in "ok "*) ;; *) fail "restore with $free KiB free: $out" ;; esac
  rm -f "$mnt/filler"
  probe_run "after the restore" 120 "$work/find.js"
  set -- ${out#ok }
  count="$1" all="$2" old="$3"
  case "$notice" in
    # Every record is a restored one: the digest without them is that of nothing.
    "복구 완료"*) [ "$count" = 1000 ] && [ "$old" = 811c9dc5 ] || fail "restored with $free KiB free, then: $out" ;;
    *"아무것도 바뀌지 않았어요"*)
      failed_saves=$((failed_saves + 1))
      [ "$count" = 5 ] && [ "$all" = "$five_all" ] || fail "'nothing changed' with $free KiB free, then: $out" ;;
    *) failed_saves=$((failed_saves + 1))
      { [ "$count" = 5 ] && [ "$all" = "$five_all" ]; } || { [ "$count" = 1000 ] && [ "$old" = 811c9dc5 ]; } \
        || fail "restore failed with $free KiB free ($notice), then: $out" ;;
  esac
  passed=$((passed + 1))
done
[ "$failed_saves" -gt 0 ] || fail "no save failed: the disk never filled"
echo "$passed passed, 0 failed ($failed_saves saves failed for lack of room)"
