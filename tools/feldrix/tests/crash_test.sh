#!/usr/bin/env bash
# Crash test of the loader: a large catalog is loaded into a seeded SQLite catalog database
# and the load is killed with SIGKILL at random moments. After every kill both databases
# must dump exactly as they did before the load (the one upload transaction never shows
# half), or, when the kill came after the commit, exactly as after an undisturbed load; at
# least a third of the kills must come while the load holds the database's write lock
# (half of them are aimed after the moment an undisturbed load starts writing); at the
# end an uninterrupted load must commit the whole catalog.
#
#   crash_test.sh FELDRIX PORTALIX_DB GENERATOR [ARTICLES] [KILLS]
#
# Without ARTICLES a probe load sizes the catalog so that a load takes about 1.5 seconds
# (200 to 2,000 articles; the fewest on sanitizer builds), so the run stays short.
set -euo pipefail
feldrix=$1 portalix_db=$2 generator=$3
articles=${4:-} kills_wanted=${5:-24}

work=$(mktemp -d "${TMPDIR:-/tmp}/feldrix-crash.XXXXXX")
trap 'rm -rf "$work"' EXIT

fail() { echo "FAIL: $*" >&2; exit 1; }
now_ms() { echo $(($(date +%s%N) / 1000000)); }

# A PORTALIX_HOME with created and seeded SQLite databases.
make_home() {
  mkdir -p "$1/var" "$1/config"
  local db
  for db in catalog common; do
    "$portalix_db" create $db "Provider=SQLite;Data Source=$1/var/$db.db" >/dev/null
    "$portalix_db" seed $db "Provider=SQLite;Data Source=$1/var/$db.db" >/dev/null
  done
}

dump() { sqlite3 "$1/var/catalog.db" .dump; sqlite3 "$1/var/common.db" .dump; }

# Whether process $1 holds the write lock of the catalog database in home $2: in WAL mode
# a writer holds a POSIX lock on byte 120 of the "-shm" file from its first write until
# its commit ends, which /proc/locks shows as "... WRITE <pid> <dev>:<inode> 120 120".
in_write_transaction() {
  local inode
  inode=$(stat -c %i "$2/var/catalog.db-shm" 2>/dev/null) || return 1
  grep -Eq "^[0-9]+: POSIX +ADVISORY +WRITE +$1 +[0-9a-f]+:[0-9a-f]+:$inode +120 +120\$" /proc/locks
}

load() {  # home [file], then feldrix's exit status
  PORTALIX_HOME=$1 "$feldrix" /f "${2:-$work/catalog.xml}" /l "$1/feldrix.log" /lo 2 >/dev/null 2>&1
}

if [ -z "$articles" ]; then
  "$generator" 500 "$work/probe.xml"
  make_home "$work/probe"
  start=$(now_ms)
  load "$work/probe" "$work/probe.xml" || fail "the probe catalog does not load: $(cat "$work/probe/feldrix.log")"
  articles=$((500 * 1500 / ($(now_ms) - start + 1)))
  [ $articles -ge 200 ] || articles=200
  [ $articles -le 2000 ] || articles=2000
fi
"$generator" "$articles" "$work/catalog.xml"

# How long an undisturbed load takes, and when it starts writing, on a home of its own;
# the file must load cleanly.
make_home "$work/calibrate"
start=$(now_ms)
PORTALIX_HOME=$work/calibrate "$feldrix" /f "$work/catalog.xml" /l "$work/calibrate/feldrix.log" /lo 2 >/dev/null 2>&1 &
pid=$! writes_from=
while state=$(awk '{ print $3 }' "/proc/$pid/stat" 2>/dev/null) && [ "$state" != Z ]; do
  if [ -z "$writes_from" ] && in_write_transaction $pid "$work/calibrate"; then
    writes_from=$(($(now_ms) - start))
  fi
  sleep 0.005
done
wait $pid || fail "the generated catalog does not load: $(cat "$work/calibrate/feldrix.log")"
duration=$(($(now_ms) - start))
[ -n "$writes_from" ] || fail "the load was never seen holding the write lock"
loaded=$(sqlite3 "$work/calibrate/var/catalog.db" "SELECT COUNT(*) FROM PRODUCT")
[ "$loaded" = "$articles" ] || fail "$loaded of $articles articles loaded"
echo "undisturbed load of $articles articles: ${duration} ms, writing from ${writes_from} ms"
dump "$work/calibrate" >"$work/complete.sql"
# Slow builds (sanitizers) kill within the first seconds only, so the run stays short.
window=$((duration * 95 / 100))
[ $window -le 3000 ] || window=3000

home=$work/crash
make_home "$home"
dump "$home" >"$work/before.sql"
cp "$home/var/catalog.db" "$work/seeded-catalog.db"

kills=0 inside=0 finished=0 attempts=0
while [ $kills -lt "$kills_wanted" ]; do
  attempts=$((attempts + 1))
  [ $attempts -le $((kills_wanted * 4)) ] || fail "only $kills kills in $attempts attempts"
  # Anywhere from the start of the process to just before the load usually ends; every
  # second attempt only after the load has started writing.
  from=0
  [ $((attempts % 2)) -eq 1 ] || from=$((writes_from < window ? writes_from : window))
  delay=$((from + (RANDOM * 32768 + RANDOM) % (window - from + 1)))
  PORTALIX_HOME=$home "$feldrix" /f "$work/catalog.xml" /l "$home/feldrix.log" /lo 2 >/dev/null 2>&1 &
  pid=$!
  sleep "$(printf '%d.%03d' $((delay / 1000)) $((delay % 1000)))"
  writing=0
  in_write_transaction $pid "$home" && writing=1
  kill -KILL $pid 2>/dev/null || true
  status=0
  { wait $pid; } 2>/dev/null || status=$?
  dump "$home" >"$work/after.sql"
  if [ $status -eq 137 ] && cmp -s "$work/before.sql" "$work/after.sql"; then
    kills=$((kills + 1))
    inside=$((inside + writing))
    continue
  fi
  # Otherwise the load committed before it ended or was killed: then all of it is there.
  if ! cmp -s "$work/complete.sql" "$work/after.sql"; then
    diff "$work/before.sql" "$work/after.sql" | head -20 >&2
    fail "a kill after ${delay} ms (exit status $status) left part of the catalog"
  fi
  finished=$((finished + 1))
  # Loads run faster than the first one measured (a busy machine): aim earlier.
  window=$((window * 3 / 4))
  rm -f "$home/var/catalog.db-wal" "$home/var/catalog.db-shm"
  cp "$work/seeded-catalog.db" "$home/var/catalog.db"
done
echo "$kills kills, database unchanged after each, $inside of them inside the write transaction;" \
  "$finished loads had committed before their kill"
# Kills before the first write prove nothing about the transaction: a good share must
# land in it (about two thirds do).
[ $((inside * 3)) -ge "$kills" ] || fail "only $inside of $kills kills came inside the write transaction"

load "$home" || fail "the final load failed: $(cat "$home/feldrix.log")"
grep -q "Catalog commit successful." "$home/feldrix.log" || fail "the final load did not commit"
loaded=$(sqlite3 "$home/var/catalog.db" "SELECT COUNT(*) FROM PRODUCT")
[ "$loaded" = "$articles" ] || fail "the final load has $loaded of $articles articles"
echo "final load: $loaded articles committed"
