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

# Options come in any order.
run info --json packed.upd
cp out json-first
run info packed.upd --json
{ [ "$status" -eq 0 ] && diff json-first out >/dev/null; } || fail "info FILE --json: status $status, stdout: $(cat out), stderr: $(cat err)"

# The bash completion (Linux only): the words it offers after those given, one per line.
[ -n "$runner" ] || {
completion="$(cd "$(dirname "$0")/../.." && pwd)/App/Linux/desktop/qtx-updtool.bash-completion"
offered() {
    bash -c '. "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _qtx_updtool; printf "%s\n" "${COMPREPLY[@]}" | sort' _ "$completion" "$@"
}
[ "$(offered qtx-updtool fl)" = "flash" ] || fail "completion of 'fl': $(offered qtx-updtool fl)"
[ "$(offered qtx-updtool flash --a)" = "--all" ] || fail "completion of 'flash --a': $(offered qtx-updtool flash --a)"
[ "$(offered qtx-updtool flash --all --d)" = "$(printf -- '--device\n--downgrade')" ] \
    || fail "completion of 'flash --all --d': $(offered qtx-updtool flash --all --d)"
[ "$(offered qtx-updtool list -)" = "--json" ] || fail "completion of 'list -': $(offered qtx-updtool list -)"
[ "$(offered qtx-updtool flash --all "")" = "$(printf 'damaged.upd\npacked.upd')" ] \
    || fail "completion of an update file: $(offered qtx-updtool flash --all "")"
}

# A version is shown only where the file has one: three digits, or (as the window takes them) the
# bytes of a valid file. Zeros too many for a payload, bytes at random, a damaged file, a valid file
# whose version field holds "1.0". Each line: the file | its first line | its last line | "firmware"
# in JSON.
truncate -s 200000000 zeros.upd
python3 -c 'import random, sys; sys.stdout.buffer.write(random.Random(44).randbytes(4096))' >random.upd
cp packed.upd dotted.upd
printf '1.0' | dd of=dotted.upd bs=1 seek=20 conv=notrunc 2>/dev/null
while IFS='|' read -r file first last firmware; do
    run info "$file"
    [ "$(head -n 1 out)" = "$first" ] || fail "info $file began: $(head -n 1 out)"
    [ "$(tail -n 1 out)" = "$last" ] || fail "info $file ended: $(tail -n 1 out)"
    run info --json "$file"
    python3 -c 'import json, sys; info = json.load(open(sys.argv[1])); assert info["firmware"] == json.loads(sys.argv[2]), info' out "$firmware" \
        || fail "info --json $file printed: $(cat out)"
done <<'EOF'
zeros.upd|version: none|invalid: payload does not fit in 24 bits|null
random.upd|version: none|invalid: section 1: model name differs|null
damaged.upd|version: 1.23 (123)|invalid: section 1: CRC differs|"1.23"
dotted.upd|version: 0.80 (80)|valid|"0.80"
EOF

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

# Wrong arguments: exit 2, and one line that says what is wrong, then where to read more. Each line:
# that line | the arguments.
while IFS='|' read -r message arguments; do
    # shellcheck disable=SC2086
    run $arguments
    [ "$status" -eq 2 ] || fail "'$arguments' exited $status, not 2"
    [ "$(cat err)" = "$(printf '%s\nTry %s.' "$message" "'qtx-updtool --help'")" ] || fail "'$arguments' did not say '$message': $(cat err)"
    [ -s out ] && fail "'$arguments' wrote to stdout: $(cat out)"
    [ -e new.upd ] && { fail "'$arguments' wrote a file"; rm -f new.upd; }
done <<'EOF'
qtx-updtool: no command given: info, pack, list or flash|
qtx-updtool: no command "unpack": info, pack, list or flash|unpack packed.upd
qtx-updtool: --help takes nothing after it, not "info"|--help info
qtx-updtool: --version takes nothing after it, not "101"|--version 101
qtx-updtool: info needs a FILE|info
qtx-updtool: info takes one FILE, not both "packed.upd" and "damaged.upd"|info packed.upd damaged.upd
qtx-updtool: info has no option "--all"|info --all packed.upd
qtx-updtool: list takes only --json, not "packed.upd"|list packed.upd
qtx-updtool: list has no option "--all"|list --all
qtx-updtool: pack takes OUTPUT PAYLOAD1 PAYLOAD2 PAYLOAD3, four files, not 3|pack new.upd one two
qtx-updtool: pack has no option "--level"|pack --level 3 new.upd one two three
qtx-updtool: --version needs DDD after it|pack new.upd one two three --version
qtx-updtool: --version is given twice|pack --version 101 --version 102 new.upd one two three
qtx-updtool: --version takes three digits, not "12"|pack --version 12 new.upd one two three
qtx-updtool: --version takes three digits, not "1.0"|pack --version 1.0 new.upd one two three
qtx-updtool: --write takes three of Y or N, not "YNy"|pack --write YNy new.upd one two three
qtx-updtool: --codes takes three codes of four hexadecimal digits, not "0001,0002"|pack --codes 0001,0002 new.upd one two three
qtx-updtool: --codes takes three codes of four hexadecimal digits, not "0001,0002,00G3"|pack --codes 0001,0002,00G3 new.upd one two three
EOF

# With --json anywhere, a script that reads only stdout learns of it too: the line on stderr as one
# JSON object. Each line: that line | the arguments.
while IFS='|' read -r message arguments; do
    # shellcheck disable=SC2086
    run $arguments
    [ "$status" -eq 2 ] || fail "'$arguments' exited $status, not 2"
    [ "$(head -n 1 err)" = "$message" ] || fail "'$arguments' did not say '$message': $(cat err)"
    python3 -c '
import json, sys
lines = open(sys.argv[1]).read().splitlines()
assert len(lines) == 1 and json.loads(lines[0]) == {"event": "error", "message": sys.argv[2], "exit": 2}, lines
' out "$message" || fail "'$arguments' wrote to stdout: $(cat out)"
done <<'EOF'
qtx-updtool: info needs a FILE|info --json
qtx-updtool: info takes one FILE, not both "packed.upd" and "damaged.upd"|info packed.upd --json damaged.upd
qtx-updtool: list takes only --json, not "packed.upd"|list --json packed.upd
qtx-updtool: list has no option "--all"|list --all --json
qtx-updtool: flash has no option "--force"|flash --force packed.upd --json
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
