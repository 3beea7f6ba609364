#!/usr/bin/env bash
# One damaged layout slot loses no sealed record, in the real window: after
# three seals (the last save a seal) and after an amendment (the last save
# that), the slot holding the newest layout is damaged in one way each time
# (a flipped character, cut short, null, deleted, its save number 2^53); the
# start lists every record once and says the store was damaged (not that a
# save was cut short), its first save is stored and the start after that
# holds every record still.
set -uo pipefail
. "$(dirname "$0")/common.sh"

profile=("$HOME" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_CONFIG_HOME")
# Keeps the program's folders as $work/kept/$1, or puts that copy back.
keep_profile() {
  rm -rf "$work/kept/$1" && mkdir -p "$work/kept/$1" && cp -a "${profile[@]}" "$work/kept/$1/" || fail "cannot keep $1"
}
take_profile() {
  rm -rf "${profile[@]}" && cp -a "$work/kept/$1/." "$work/" || fail "cannot take $1"
}
# Writes $work/NAME.js from the files named, with `const NAME = VALUE;`
# lines from the pairs before -- first.
damage_script() {
  local name="$1"
  shift
  {
    while [ "$1" != -- ]; do
      printf 'const %s = %s;\n' "$1" "$2"
      shift 2
    done
  } >"$work/$name.head.js"
  shift
  page_script "$name" backup/common.js store/damage_common.js "$@" || fail "cannot write $name.js"
  cat "$work/$name.head.js" "$work/$name.js" >"$work/$name.full.js" && mv "$work/$name.full.js" "$work/$name.js"
}
json() { node -e 'process.stdout.write(JSON.stringify(process.argv[1] === "" ? null : process.argv[1]))' "$1"; }

damage_script seal -- store/damage_seal.js
probe_run "three seals" 120 "$work/seal.js"
case "$out" in "ok "*) ;; *) fail "the seals: $out" ;; esac
read -r -a ids <<<"${out#ok }"
[ "${#ids[@]}" = 3 ] || fail "three seals stored: ${ids[*]}"
ids_js="$(node -e 'process.stdout.write(JSON.stringify(process.argv.slice(1)))' "${ids[@]}")"
keep_profile seal

damage_script amend AMEND "$(json "${ids[1]}")" -- store/damage_amend.js
probe_run "amendment" 120 "$work/amend.js"
[ "$out" = "ok ${ids[1]} 2 revisions" ] || fail "the amendment: $out"
keep_profile amend

passed=0
for last in seal amend; do
  amend=""
  [ "$last" = amend ] && amend="${ids[1]}"
  for damage in flip cut null deleted 'save 2^53'; do
    what="last save $last, newest slot $damage"
    take_profile "$last"
    damage_script apply DAMAGE "$(json "$damage")" -- store/damage_apply.js
    damage_script check IDS "$ids_js" AMEND "$(json "$amend")" -- store/damage_check.js
    damage_script after IDS "$ids_js" AMEND "$(json "$amend")" -- store/damage_after.js
    probe_run "$what: damage" 90 "$work/apply.js"
    case "$out" in "ok hearthlog_layout_v1"*) ;; *) fail "$what: damaging: $out" ;; esac
    probe_run "$what: first start" 90 "$work/check.js"
    [ "$out" = "ok 3 listed after the save" ] || fail "$what: first start: $out"
    probe_run "$what: next start" 90 "$work/after.js"
    [ "$out" = "ok 3 stored and listed" ] || fail "$what: next start: $out"
    passed=$((passed + 1))
  done
done
echo "$passed passed, 0 failed"
