#!/usr/bin/env bash
# Runs tavrin-wire as a teacher would and checks its output byte for byte.
set -u
tool=$1
fail=0
check() { # expected, command...
    local expected=$1; shift
    local got; got=$("$@" 2>/dev/null); local rc=$?
    if [ "$rc" -ne 0 ] || [ "$got" != "$expected" ]; then
        echo "FAIL: $* -> '$got' (exit $rc), expected '$expected'"; fail=1
    fi
}
refuses() {
    if "$@" >/dev/null 2>&1; then echo "FAIL: accepted: $*"; fail=1; fi
    if ! "$@" 2>&1 >/dev/null | grep -q usage; then
        case "$2" in record) ;; *) echo "FAIL: no usage for: $*"; fail=1;; esac
    fi
}
check A1A431A1AC362E332E30A1ACA1A4 "$tool" frame 1 362E332E30
check A1A436A1ACA1ACA1A4 "$tool" frame 6 ""
check 15 "$tool" command A1A43135A1AC32343030A1ACA1A4
check 0 "$tool" command A1A478A1ACA1A4
check 32343030 "$tool" field A1A43135A1AC32343030A1ACA1A4 1
check 4E6F20506172616D20466F756E64 "$tool" field A1A435A1AC 1
plain=31303031A1AC4C69A1AC
scrambled=$("$tool" scramble $plain)
check $plain "$tool" unscramble "$scrambled"

tmp=$(mktemp -d); trap 'rm -rf "$tmp"' EXIT
# A record written by hand with the tool's own scrambler: 1001|Li|812|9|300.
rec=$("$tool" scramble 313030317C4C697C3831327C397C333030)
esc=$(printf '%s' "$rec" | sed 's/../\\x&/g')
printf '[Server]\r\nIP=127.0.0.1\r\n[Client]\r\nCurrentUser=%s\r\n' "$esc" > "$tmp/client.ini"
check "$(printf 'number=1001\nname=Li\nright=812\nwrong=9\nseconds=300')" "$tool" record "$tmp/client.ini"
# An earlier contestant's record in the history comes first, each under its key: 1000|Wu|70|1|60.
old=$("$tool" scramble 313030307C57757C37307C317C3630 | sed 's/../\\x&/g')
printf '[History]\r\nRecord1=%s\r\n' "$old" >> "$tmp/client.ini"
check "$(printf '[Record1]\nnumber=1000\nname=Wu\nright=70\nwrong=1\nseconds=60\n[CurrentUser]\nnumber=1001\nname=Li\nright=812\nwrong=9\nseconds=300')" "$tool" record "$tmp/client.ini"

refuses "$tool" frame x 00
refuses "$tool" frame 1 0
refuses "$tool" scramble ZZ
refuses "$tool" field A1A4 0
refuses "$tool" nonsense 00
refuses "$tool"
refuses "$tool" record "$tmp/missing.ini"
exit $fail
