#!/bin/sh
# qtx-updtool from the outside: a packed file reads back as packed, a damaged one is named invalid,
# and wrong arguments or unreadable paths end in an error rather than a file. With RUNNER (wine), the
# Windows build, whose lines end in CR LF: they are compared without the CR.
#   pack_and_info.sh QTX-UPDTOOL [RUNNER]
set -u
tool=$(cd "$(dirname "$1")" && pwd)/$(basename "$1")
[ -x "$tool" ] || { echo "no tool at $1" >&2; exit 1; }
runner=${2:+$(cd "$(dirname "$2")" && pwd)/$(basename "$2")}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work" || exit 1
failures=0

fail() {
    echo "FAIL: $*" >&2
    failures=$((failures + 1))
}

# Runs the tool; its exit status lands in $status, its output in out and err.
run() {
    $runner "$tool" "$@" >out.raw 2>err.raw
    status=$?
    tr -d '\r' <out.raw >out
    tr -d '\r' <err.raw >err
}

printf 'hello' >one
: >two
head -c 300 /dev/zero | tr '\0' x >three

# The CRCs are CRC-16/XMODEM of "hello", nothing and 300 x's.
run pack --version 123 --write YNY --codes 1a2b,0002,FFFF packed.upd one two three
[ "$status" -eq 0 ] || fail "pack exited $status: $(cat err)"
[ "$(wc -c <packed.upd)" -eq 455 ] || fail "packed file has $(wc -c <packed.upd) bytes, not 150 + 305"

cat >expected <<'EOF'
version: 1.23 (123)
payload size: 305
section 1: code 1A2B, write yes, size 5, stored CRC C362, computed CRC C362
section 2: code 0002, write no, size 0, stored CRC 0000, computed CRC 0000
section 3: code FFFF, write yes, size 300, stored CRC 6BD0, computed CRC 6BD0
valid
EOF
run info packed.upd
[ "$status" -eq 0 ] || fail "info on the packed file exited $status"
diff expected out >/dev/null || fail "info on the packed file printed: $(cat out)"

# The same as one JSON object.
run info --json packed.upd
[ "$status" -eq 0 ] || fail "info --json on the packed file exited $status"
python3 - out <<'EOF' || fail "info --json on the packed file printed: $(cat out)"
import json, sys
info = json.load(open(sys.argv[1]))
assert info["valid"] and info["firmware"] == "1.23" and info["payload_size"] == 305 and info["failure"] is None, info
assert [(s["code"], s["write"], s["size"], s["stored_crc"]) for s in info["sections"]] == \
    [("1A2B", True, 5, "C362"), ("0002", False, 0, "0000"), ("FFFF", True, 300, "6BD0")], info
EOF

# One payload byte of section 1 changed.
cp packed.upd damaged.upd
printf 'J' | dd of=damaged.upd bs=1 seek=72 conv=notrunc 2>/dev/null
run info damaged.upd
[ "$status" -eq 1 ] || fail "info on a damaged file exited $status, not 1"
[ "$(tail -n 1 out)" = "invalid: section 1: CRC differs" ] || fail "info on a damaged file ended: $(tail -n 1 out)"
run info --json damaged.upd
[ "$status" -eq 1 ] || fail "info --json on a damaged file exited $status, not 1"
python3 -c 'import json, sys; info = json.load(open(sys.argv[1])); assert not info["valid"] and info["failure"] == "section 1: CRC differs", info' out \
    || fail "info --json on a damaged file printed: $(cat out)"

# The bash completion (Linux only): the words it offers after those given, one per line.
[ -n "$runner" ] || {
completion="$(cd "$(dirname "$0")/../.." && pwd)/App/Linux/desktop/qtx-updtool.bash-completion"
offered() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qtx_updtool; printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@"
}
[ "$(offered qtx-updtool fl)" = "flash" ] || fail "completion of 'fl': $(offered qtx-updtool fl)"
[ "$(offered qtx-updtool flash --a)" = "--all" ] || fail "completion of 'flash --a': $(offered qtx-updtool flash --a)"
[ "$(offered qtx-updtool list -)" = "--json" ] || fail "completion of 'list -': $(offered qtx-updtool list -)"
[ "$(offered qtx-updtool flash --all "")" = "$(printf 'damaged.upd\npacked.upd')" ] \
    || fail "completion of an update file: $(offered qtx-updtool flash --all "")"
}

# Paths in UTF-8 beyond ASCII, as a user's folders have them (Windows must open them by their wide
# form).
mkdir "$work/Übersicht ünï"
cp one "$work/Übersicht ünï/première"
run pack "$work/Übersicht ünï/mise à jour.upd" "$work/Übersicht ünï/première" two three
[ "$status" -eq 0 ] || fail "pack with UTF-8 paths exited $status: $(cat err)"
run info "$work/Übersicht ünï/mise à jour.upd"
{ [ "$status" -eq 0 ] && [ "$(tail -n 1 out)" = "valid" ]; } || fail "info on a UTF-8 path: status $status, $(cat out) $(cat err)"

# Asked for, the usage and the version go to stdout with success, as GNU programs' do.
run --help
{ [ "$status" -eq 0 ] && grep -q "^usage: qtx-updtool info" out && [ ! -s err ]; } || fail "--help: status $status, stdout: $(cat out), stderr: $(cat err)"
run --version
{ [ "$status" -eq 0 ] && grep -qx "qtx-updtool [0-9][0-9.]*" out && [ ! -s err ]; } || fail "--version: status $status, stdout: $(cat out), stderr: $(cat err)"

# Wrong arguments: exit 2 and say so. Each line: what stderr must contain | the arguments.
while IFS='|' read -r message arguments; do
    # shellcheck disable=SC2086
    run $arguments
    [ "$status" -eq 2 ] || fail "'$arguments' exited $status, not 2"
    grep -q -- "$message" err || fail "'$arguments' did not say '$message': $(cat err)"
    [ -e new.upd ] && fail "'$arguments' wrote a file"
done <<'EOF'
usage:|
usage:|info
usage:|info packed.upd damaged.upd
usage:|list packed.upd
usage:|--help info
usage:|--version 101
usage:|unpack packed.upd
usage:|pack new.upd one two
usage:|pack --level 3 new.upd one two three
usage:|pack new.upd one two three --version
--version takes three digits|pack --version 12 new.upd one two three
--version takes three digits|pack --version 1.0 new.upd one two three
--write takes three of Y or N|pack --write YNy new.upd one two three
--codes takes three codes|pack --codes 0001,0002 new.upd one two three
--codes takes three codes|pack --codes 0001,0002,00G3 new.upd one two three
EOF

# Paths that cannot be read or written, and payloads too large to send: an error, no success.
truncate -s 6000000 "$work/big"
while IFS='|' read -r message arguments; do
    # shellcheck disable=SC2086
    run $arguments
    [ "$status" -ne 0 ] || fail "'$arguments' succeeded"
    grep -q -- "$message" err || fail "'$arguments' did not say '$message': $(cat err)"
done <<EOF
missing or unreadable|info $work/missing.upd
not a regular file|info $work
cannot read|pack new.upd one missing three
cannot write|pack $work one two three
larger than an update can carry|pack new.upd big big big
EOF

[ "$failures" -eq 0 ] || exit 1
echo "qtx-updtool: every case passed"
