#!/usr/bin/env bash
# End-to-end tests of dorvane.exe under Wine, with the DOS paths of the manual:
# drive letters are mapped onto temporary folders through the Wine prefix's
# dosdevices, and drive A: onto a small tmpfs when run as root, so that the
# disk prompts come from real free space.
#
#   wine_suite.sh GROUP DORVANE_EXE [OBJDUMP]
#
# GROUP is one of:
#   banner    the banner and bad parameters
#   statuses  each status the program ends with
#   drives    the DOS examples with drive letters, there and back
#   disks     disk prompts from real free space: small tmpfs disks (root)
#   names     names in any script, long paths, the header's extension field,
#             the rebuilt file kept off its parts however the names are written
#   media     a disk put in drive A: while the save prompt waits
#   flush     parts flushed before a swap on any drive, the rebuilt file on
#             the removable A: (strace)
#   sticks    an exFAT stick as drive X: whose folder must grow for the next
#             part: the part finds no room, and goes whole on the next stick
#             (root, exfatprogs, exfat-fuse)
#   console   keys typed at the prompts on Wine's console, in a terminal (tmux)
#   recovery  a --recovery set that Linux's sha256sum and par2 check and
#             repair, rebuilt by dorvane.exe with a part gone; a set cut on
#             Linux with sha256sum's manifest and par2's own volume, checked
#             and rebuilt by dorvane.exe
#   dlls      dorvane.exe needs no DLL beyond Windows' own
# Exit status 0 when every check passed, 1 when one failed, 77 when the group
# cannot run here.
# Wine is taken from $DORVANE_WINE, else wine64 or wine on the PATH, else
# /usr/lib/wine/wine64. With DORVANE_REQUIRE_WINE=1 a missing Wine fails.
set -uo pipefail

group=${1:?group}
exe=${2:?path of dorvane.exe}
objdump=${3:-x86_64-w64-mingw32-objdump}
exe=$(cd "$(dirname "$exe")" && pwd)/$(basename "$exe")

passed=0
failed=0
skip() {
    echo "SKIP $group: $*"
    exit 77
}
pass() {
    echo "PASS $1"
    passed=$((passed + 1))
}
fail() {
    echo "FAIL $1: $2"
    failed=$((failed + 1))
}
finish() {
    echo "$passed passed, $failed failed"
    ((failed == 0))
    exit
}

# ---------------------------------------------------------------------------
# The one group that needs no Wine: the exe must run on a bare Windows.

# DLLs that every Windows has; anything else (libstdc++-6.dll,
# libgcc_s_seh-1.dll, libwinpthread-1.dll) would have to be shipped.
system_dlls=" KERNEL32.dll msvcrt.dll ADVAPI32.dll USER32.dll ucrtbase.dll bcrypt.dll "

if [ "$group" = dlls ]; then
    command -v "$objdump" >/dev/null || skip "$objdump not found"
    names=$("$objdump" -p "$exe" | sed -n 's/^[[:space:]]*DLL Name: //p')
    if [ -z "$names" ]; then
        fail "imports are listed" "$objdump shows no DLL Name in $exe"
    else
        pass "imports are listed: $(echo $names)"
    fi
    for dll in $names; do
        case "$system_dlls" in
        *" $dll "*) pass "$dll is a system DLL" ;;
        *) fail "$dll is a system DLL" "dorvane.exe needs $dll, which Windows does not ship" ;;
        esac
    done
    finish
fi

# ---------------------------------------------------------------------------
# Wine and its prefix.

wine=${DORVANE_WINE:-}
if [ -z "$wine" ] || [ ! -x "$(command -v "$wine")" ]; then
    wine=$(command -v wine64 || command -v wine || true)
    [ -n "$wine" ] || { [ -x /usr/lib/wine/wine64 ] && wine=/usr/lib/wine/wine64; }
fi
if [ -z "$wine" ]; then
    [ "${DORVANE_REQUIRE_WINE:-0}" = 1 ] && { echo "FAIL: Wine is required and not found"; exit 1; }
    skip "Wine not found (install wine64)"
fi
wineserver=$(dirname "$(readlink -f "$wine")")/wineserver
[ -x "$wineserver" ] || wineserver=$(command -v wineserver || echo wineserver)

work=$(mktemp -d "${TMPDIR:-/tmp}/dorvane-wine.XXXXXX")
mounted=()
cleanup() {
    exec 3>&- 2>/dev/null
    "$wineserver" -k >/dev/null 2>&1
    for dir in "${mounted[@]}"; do umount "$dir" 2>/dev/null; done
    rm -rf "$work"
}
trap cleanup EXIT

export WINEPREFIX=$work/prefix
export WINEDEBUG=-all
# Wine reads the command line and Unix file names in the locale's character
# set: UTF-8, so that a name in any script reaches the program as typed here.
export LC_ALL=C.UTF-8
# No Mono or Gecko: nothing here needs them, and asking for them is slow.
export WINEDLLOVERRIDES="mscoree,mshtml="
mkdir "$WINEPREFIX"
# Debian's wineserver wrapper starts the server with -p0: it quits as soon as
# the last program ends, and a program started in that moment can die before
# it runs. One server that stays up for the whole group closes that window.
"$wineserver" -p
if ! "$wine" wineboot -i >"$work/wineboot.log" 2>&1; then
    cat "$work/wineboot.log"
    echo "FAIL: wineboot could not set up the Wine prefix"
    exit 1
fi
drive_c=$WINEPREFIX/drive_c

# map LETTER FOLDER: the drive LETTER: shows FOLDER.
map() { ln -sfn "$2" "$WINEPREFIX/dosdevices/$1:"; }

# declare_floppy: drive A: is the floppy drive, removable, as on the machines
# the banner's examples come from. Wine's mount manager reads that, and the
# drive letters there are, when it starts: the server is started again.
declare_floppy() {
    mkdir -p "$work/floppy-drive"
    map a "$work/floppy-drive"
    if ! "$wine" reg add 'HKLM\Software\Wine\Drives' /v a: /d floppy /f >"$work/reg.log" 2>&1; then
        cat "$work/reg.log"
        echo "FAIL: the Wine prefix cannot declare drive A: a floppy drive"
        exit 1
    fi
    "$wineserver" -k
    "$wineserver" -w
    "$wineserver" -p
    # The first program of the new server starts Wine's services, which stay:
    # one that is not watched by strace.
    "$wine" reg query 'HKLM\Software\Wine\Drives' /v a: >"$work/reg.log" 2>&1
}

# dorvane ARGS...: runs dorvane.exe with standard input at its end; the console
# text goes to $work/out, the exit status to $status.
# dorvane.exe prints its banner before anything else, so a run that leaves no
# text at all never reached the program: Wine failed to start it. That is
# shown and the run made once more; a program that really fails does so again.
# With through_pipe=1 the console text goes through a pipe first, as when the
# output is piped into another program.
dorvane() {
    run_once "$@"
    if [ ! -s "$work/out" ] && [ ! -s "$work/err" ]; then
        echo "NOTE Wine ended with status $status and no output; running 'dorvane.exe $*' again"
        WINEDEBUG=err+all run_once "$@"
    fi
}
run_once() {
    if [ "${through_pipe:-0}" = 1 ]; then
        timeout 120 "$wine" "$exe" "$@" </dev/null 2>"$work/err" | cat >"$work/out"
        status=${PIPESTATUS[0]}
    else
        timeout 120 "$wine" "$exe" "$@" </dev/null >"$work/out" 2>"$work/err"
        status=$?
    fi
}

# crlf LINE...: each line with a DOS line end, as the console shows it.
crlf() { printf '%s\r\n' "$@"; }

hyphens=---------------------------------------
banner() {
    crlf "" "" "  Dorvane: file [dis]assemblor" "$hyphens" \
        "  Version 1.0 - September 5th 1993" "  Written by the Dorvane authors" \
        "     for everyone who carries files" "     too large for one disk" "$hyphens" \
        "  Free software under the MIT licence:" "  copy it, share it, change it." "$hyphens" \
        'To disassemble file f:\toto.zip in 75Kb' 'to d:\backup\ type:' \
        ' DORVANE d f:\toto.zip 75 d:\backup\' ' DORVANE d[h] <file> <size> <dest>' "" \
        'To assemble file d:\backup\toto.xxx to' 'f:\ type:' ' DORVANE a d:\backup\toto f:\' \
        ' DORVANE a[h] <file> <dest>' "$hyphens" "  Optionnal switch 'h' is used to hold" \
        "  the screen until a keypress" "$hyphens"
}
closing() { crlf "$hyphens" ""; }

# expect_run NAME STATUS: the last run exited with STATUS and printed exactly
# the text in $work/expected (the expected console, byte for byte).
expect_run() {
    if [ "$status" != "$2" ]; then
        fail "$1" "exit status $status, expected $2; console:"
        cat -A "$work/out"
        cat "$work/err"
    elif ! cmp -s "$work/out" "$work/expected"; then
        fail "$1" "console text differs (- expected, + actual, ^M is CR):"
        diff <(cat -A "$work/expected") <(cat -A "$work/out")
    else
        pass "$1"
    fi
}

# expect_same NAME FILE1 FILE2: both files exist and are equal byte for byte.
expect_same() {
    if cmp "$2" "$3"; then pass "$1"; else fail "$1" "$2 and $3 differ"; fi
}

# expect_sizes NAME FOLDER NAME=SIZE...: FOLDER holds exactly these files.
expect_sizes() {
    local name=$1 folder=$2 want got
    shift 2
    want=$(printf '%s\n' "$@" | sort)
    got=$(cd "$folder" && for f in *; do [ -e "$f" ] && echo "$f=$(stat -c %s "$f")"; done | sort)
    if [ "$got" = "$want" ]; then pass "$name"; else fail "$name" "found [$(echo $got)], expected [$(echo $want)]"; fi
}

# The sample of the manual: toto.zip of 200,000 bytes, in three parts of 75 Kb
# (76,800 bytes): 76,800 + 76,800 + 46,408, the header's 8 bytes included.
sample() {
    mkdir -p "$1"
    head -c 200000 /dev/urandom >"$1/toto.zip"
}
parts_of_sample=(toto.001=76800 toto.002=76800 toto.003=46408)

split_console() { # split_console SOURCE PART-PATH...
    split_console_in 75 "$@"
}
split_console_in() { # split_console_in KB SOURCE PART-PATH...
    local kb=$1 source=$2
    shift 2
    crlf "Disassemble file $source" "in $kb Kb parts" ""
    for part in "$@"; do crlf "Saving $part"; done
    crlf "" "No problem !"
}
join_console() { # join_console STEM OUTPUT-WITHOUT-EXTENSION PART-PATH...
    crlf "Assemble file $1" "to $2" ""
    shift 2
    for part in "$@"; do crlf "Loading $part"; done
    crlf "" "No problem !"
}

# expect_header NAME FILE HEX: FILE starts with the 8-byte header HEX.
expect_header() {
    local got
    got=$(head -c 8 "$2" | od -An -tx1 | tr -d ' \n')
    if [ "$got" = "$3" ]; then pass "$1"; else fail "$1" "header $got, expected $3"; fi
}

# expect_err NAME LINE: the last run said exactly LINE on standard error (its
# line end CR LF or LF), and nothing else.
expect_err() {
    local got
    got=$(tr -d '\r' <"$work/err")
    if [ "$got" = "$2" ]; then pass "$1"; else fail "$1" "standard error [$got], expected [$2]"; fi
}

# expect_err_form NAME PREFIX: the last run said on standard error one line
# that starts with PREFIX and goes on with a cause: no line end within it, no
# period at its end (the system's text as FormatMessage gives it, trimmed).
expect_err_form() {
    local got
    got=$(tr -d '\r' <"$work/err")
    if [[ "$got" == "$2"?* && "$got" != *$'\n'* && "$got" != *. ]]; then
        pass "$1"
    else
        fail "$1" "standard error [$got], expected one line starting [$2]"
    fi
}

# keep FOLDER, then expect_kept NAME FOLDER: FOLDER holds the same files as
# when it was kept, byte for byte, and no other.
keep() {
    rm -rf "$work/kept"
    cp -a "$1" "$work/kept"
}
expect_kept() {
    if diff -r "$work/kept" "$2" >"$work/diff" 2>&1; then
        pass "$1"
    else
        fail "$1" "$(cat "$work/diff")"
    fi
}

# ---------------------------------------------------------------------------

group_banner() {
    dorvane h
    { banner; } >"$work/expected"
    expect_run "'dorvane.exe h' shows the banner with CR LF line ends" 0

    dorvane
    { banner; } >"$work/expected"
    expect_run "no argument: banner, a wait that ends with the input, status 0" 0

    dorvane x
    { banner; crlf "Bad parameters !"; closing; } >"$work/expected"
    expect_run "'x': Bad parameters !" 1
    expect_err "'x': the cause on standard error" \
        "dorvane: x: unknown command; 'dorvane --help' lists them"

    dorvane d 'f:\toto.zip'
    { banner; crlf "Bad parameters !"; closing; } >"$work/expected"
    expect_run "'d' with one argument: Bad parameters !" 1

    dorvane --version
    crlf "dorvane 1.0.0" "Copyright (c) 1993, 2026 The Dorvane authors" \
        "License MIT: <https://opensource.org/licenses/MIT>." \
        "This is free software: you are free to change and redistribute it." \
        "There is NO WARRANTY, to the extent permitted by law." >"$work/expected"
    expect_run "'--version': name, version and licence, no banner" 0

    for option in --help -h; do
        dorvane "$option"
        if [ "$status" = 0 ] && [ "$(head -n 1 "$work/out")" = $'Usage: dorvane d[h] FILE SIZE [DEST] [OPTION]...\r' ] &&
            grep -q $'^SIZE is a number of Kb' "$work/out" && ! grep -q 'Dorvane: file' "$work/out"; then
            pass "'$option': the usage, no banner, status 0"
        else
            fail "'$option': the usage, no banner, status 0" "status $status; console:"
            cat -A "$work/out"
        fi
    done
}

group_statuses() {
    local f=$work/f a=$work/a
    sample "$f"
    mkdir -p "$a" "$f/folder"
    head -c 1024 /dev/urandom >"$f/small.zip"
    map f "$f"
    map a "$a"

    dorvane d 'f:\missing.zip' 75 'a:\'
    { banner; crlf 'Disassemble file f:\missing.zip' "in 75 Kb parts" "" \
        "File does not exist !"; closing; } >"$work/expected"
    expect_run "a missing source: status 4" 4
    expect_err_form "a missing source: the system's cause on standard error" \
        'dorvane: f:\missing.zip: '

    dorvane d 'f:\folder' 1 'a:\'
    { banner; crlf 'Disassemble file f:\folder' "in 1 Kb parts" "" \
        "File does not exist !"; closing; } >"$work/expected"
    expect_run "a folder as source: status 4" 4

    dorvane d NUL 1 'a:\'
    { banner; crlf 'Disassemble file NUL' "in 1 Kb parts" "" \
        "File does not exist !"; closing; } >"$work/expected"
    expect_run "the NUL device as source: status 4" 4

    dorvane d 'f:\toto.zip' 0 'a:\'
    { banner; crlf 'Disassemble file f:\toto.zip' "in 0 Kb parts" "" \
        "No enough memory !"; closing; } >"$work/expected"
    expect_run "size 0: status 3" 3

    # 4 GiB and one byte, sparse: its length must be read in 64 bits, and
    # part 1 takes the 16-byte header ('/', three zero bytes, 'zip', the
    # length in 64 bits). A folder at part 2's name stops the run there, so
    # that one part of 64 Kb is all that is written.
    truncate -s 4294967297 "$f/big.zip"
    mkdir "$a/big.002"
    dorvane d 'f:\big.zip' 64 'a:\'
    { banner; crlf 'Disassemble file f:\big.zip' "in 64 Kb parts" "" 'Saving a:\big.001' \
        'Saving a:\big.002' "Cannot create file !"; closing; } >"$work/expected"
    expect_run "a source of 4 GiB or more: cut with the 16-byte header" 2
    got=$(head -c 16 "$a/big.001" | od -An -tx1 | tr -d ' \n')
    if [ "$got" = 2f0000007a6970000100000001000000 ] && [ "$(stat -c %s "$a/big.001")" = 65536 ]; then
        pass "part 1 of 4 GiB and one byte: the 16-byte header, 64 Kb"
    else
        fail "part 1 of 4 GiB and one byte: the 16-byte header, 64 Kb" "header $got"
    fi
    rm -rf "$f/big.zip" "$a"/big.*

    # The size as typed: never taken modulo 65536.
    dorvane d 'f:\small.zip' 65537 'a:\'
    { banner; crlf 'Disassemble file f:\small.zip' "in 65537 Kb parts" "" \
        "File is too small !"; closing; } >"$work/expected"
    expect_run "size 65537 is 65537 Kb: status 5" 5

    dorvane d 'f:\small.zip' 1 'a:\'
    { banner; crlf 'Disassemble file f:\small.zip' "in 1 Kb parts" "" \
        "File is too small !"; closing; } >"$work/expected"
    expect_run "a source of exactly one part: status 5" 5

    # No answer on free space means no room: a destination folder that is not
    # there (a disk not yet in the drive) gets the save prompt, as a full disk
    # does, and the end of input answers it. It used to end at once with 2.
    dorvane d 'f:\toto.zip' 75 'a:\nowhere\'
    { banner; split_console 'f:\toto.zip' | head -n 3
        printf '%s' 'Insert disk to save a:\nowhere\toto.001...'; crlf "Program aborted !"
        closing; } >"$work/expected"
    expect_run "a destination folder that does not exist: prompt, then status 8" 8
    expect_err "a destination folder that does not exist: said before the prompt" \
        'dorvane: a:\nowhere\: folder not found; Enter looks again, q gives up'

    # Q: is mapped nowhere: its free space cannot be asked for, which counts as
    # no room, so the user is asked for the disk (this used to give no prompt
    # and 2, "Cannot create file !").
    dorvane d 'f:\toto.zip' 75 'q:\'
    { banner; split_console 'f:\toto.zip' | head -n 3
        printf '%s' 'Insert disk to save q:\toto.001...'; crlf "Program aborted !"
        closing; } >"$work/expected"
    expect_run "a drive that does not exist: prompt, then status 8" 8
    expect_sizes "nothing was written for the missing drive" "$a"

    # A folder that is there but where the part cannot be created (a folder
    # stands at its name) still says so.
    mkdir "$a/toto.001"
    dorvane d 'f:\toto.zip' 75 'a:\'
    { banner; split_console 'f:\toto.zip' | head -n 3; crlf 'Saving a:\toto.001' \
        "Cannot create file !"; closing; } >"$work/expected"
    expect_run "a folder in part 1's place: status 2" 2
    [ -d "$a/toto.001" ] && [ -z "$(ls -A "$a/toto.001")" ] &&
        pass "the folder in part 1's place is left as it was" ||
        fail "the folder in part 1's place is left as it was" "$(ls -lA "$a")"
    rmdir "$a/toto.001"

    # A source named like part 1, cut into its own folder: refused before
    # any part is begun.
    head -c 5000 /dev/urandom >"$f/toto.001"
    cp "$f/toto.001" "$work/toto.001.kept"
    dorvane d 'f:\toto.001' 1 'f:\'
    { banner; crlf 'Disassemble file f:\toto.001' "in 1 Kb parts" "" \
        "Cannot create file !"; closing; } >"$work/expected"
    expect_run "part 1 would overwrite its source: status 2" 2
    expect_same "the source is left as it was" "$work/toto.001.kept" "$f/toto.001"

    # A whole file named like part 2 of its own set, rebuilt next to its parts.
    head -c 3000 /dev/urandom >"$f/x.002"
    dorvane d 'f:\x.002' 1 'a:\'
    cp "$a/x.002" "$work/x.002.kept"
    dorvane a 'a:\x' ""
    { banner; crlf 'Assemble file a:\x' 'to a:\x' "" 'Loading a:\x.001' \
        "Cannot create file !"; closing; } >"$work/expected"
    expect_run "the rebuilt file would overwrite part 2: status 2" 2
    expect_same "part 2 is left as it was" "$work/x.002.kept" "$a/x.002"

    dorvane a 'a:\none' 'c:\'
    { banner; crlf 'Assemble file a:\none' 'to c:\none' ""
        printf '%s' 'Insert disk to load a:\none.001...'; crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "no part 1 and no disk given: prompt, then status 8" 8

    # An answer that brings nothing shows the prompt again; q gives up.
    local prompt='Insert disk to load a:\none.001...'
    interactive a 'a:\none' 'c:\'
    if prompted "$prompt"; then
        key
        prompted "$prompt$prompt" && printf 'q\r\n' >&3
    fi
    ended
    { banner; crlf 'Assemble file a:\none' 'to c:\none' ""
        printf '%s' "$prompt$prompt"; crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "a part still missing after Enter is asked for again, q aborts: status 8" 8

    # Sizes: a unit is shown in Kb; anything but digits and a unit is refused
    # before anything is written.
    mkdir -p "$work/b"
    map b "$work/b"
    dorvane d 'f:\toto.zip' 1M 'b:\'
    { banner; crlf 'Disassemble file f:\toto.zip' "in 1024 Kb parts" "" \
        "File is too small !"; closing; } >"$work/expected"
    expect_run "a size of 1M is 1024 Kb" 5
    for size in 1.5M 0.5 abc 75Kbx; do
        dorvane d 'f:\toto.zip' "$size" 'b:\'
        { banner; crlf "Bad parameters !"; closing; } >"$work/expected"
        expect_run "the size '$size': Bad parameters !" 1
    done
    [ -z "$(ls -A "$work/b")" ] && pass "no refused size wrote anything" ||
        fail "no refused size wrote anything" "$(ls -A "$work/b")"

    # A header whose extension holds a colon would write to a stream of c:\ads.a
    printf 'a:b\0\5\0\0\0hello' >"$a/ads.001"
    dorvane a 'a:\ads' 'c:\'
    { banner; crlf 'Assemble file a:\ads' 'to c:\ads' "" 'Loading a:\ads.001' \
        "Loading error !"; closing; } >"$work/expected"
    expect_run "an extension with a colon: status 6" 6
    ! ls "$drive_c" | grep -q '^ads' && pass "nothing is created from an extension with a colon" ||
        fail "nothing is created from an extension with a colon" "$(ls "$drive_c")"

    printf 'short' >"$a/bad.001"
    dorvane a 'a:\bad' 'c:\'
    { banner; crlf 'Assemble file a:\bad' 'to c:\bad' "" 'Loading a:\bad.001' \
        "Loading error !"; closing; } >"$work/expected"
    expect_run "a part 1 shorter than its header: status 6" 6
    [ ! -e "$drive_c/bad" ] && [ ! -e "$drive_c/bad." ] &&
        pass "nothing is created from a broken part 1" ||
        fail "nothing is created from a broken part 1" "$(ls "$drive_c")"

    # The rebuilt file takes its name only when whole: a join that fails
    # leaves the file at that name as it was, and no file of its own; one
    # that succeeds replaces it.
    local j=$work/j
    mkdir -p "$j/parts" "$j/out"
    head -c 200000 /dev/urandom >"$j/toto.zip"
    map j "$j"
    dorvane d 'j:\toto.zip' 75 'j:\parts'
    head -c 1000 /dev/urandom >"$j/out/toto.zip"
    cp "$j/out/toto.zip" "$work/older.kept"
    mv "$j/parts/toto.003" "$j/toto.003"
    dorvane a 'j:\parts\toto' 'j:\out'
    { banner; crlf 'Assemble file j:\parts\toto' 'to j:\out\toto' "" 'Loading j:\parts\toto.001' \
        'Loading j:\parts\toto.002'; printf '%s' 'Insert disk to load j:\parts\toto.003...'
        crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "a join that fails: status 8" 8
    expect_sizes "a join that fails leaves the older file alone, and nothing else" "$j/out" \
        toto.zip=1000
    expect_same "the older file is as it was" "$work/older.kept" "$j/out/toto.zip"
    mv "$j/toto.003" "$j/parts/toto.003"
    dorvane a 'j:\parts\toto' 'j:\out'
    { banner; join_console 'j:\parts\toto' 'j:\out\toto' 'j:\parts\toto.001' \
        'j:\parts\toto.002' 'j:\parts\toto.003'; closing; } >"$work/expected"
    expect_run "a join over an older file: status 0" 0
    expect_same "the older file is replaced whole" "$j/toto.zip" "$j/out/toto.zip"
    expect_sizes "and nothing else is left" "$j/out" toto.zip=200000
}

group_drives() {
    local f=$work/f a=$work/a d=$work/d
    sample "$f"
    cp "$f/toto.zip" "$work/original.zip"
    mkdir -p "$a" "$d/backup"
    map f "$f"
    map a "$a"
    map d "$d"

    dorvane d 'f:\toto.zip' 75 'a:\'
    { banner; split_console 'f:\toto.zip' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003'
        closing; } >"$work/expected"
    expect_run "'dorvane.exe d f:\\toto.zip 75 a:\\'" 0
    expect_sizes "three parts of 75 Kb on A:" "$a" "${parts_of_sample[@]}"
    # 'zip', a zero, then 200,000 = 0x030D40 little-endian.
    if [ "$(head -c 8 "$a/toto.001" | od -An -tx1 | tr -d ' \n')" = 7a697000400d0300 ]; then
        pass "part 1 starts with the header: zip, 200000"
    else
        fail "part 1 starts with the header: zip, 200000" "$(head -c 8 "$a/toto.001" | od -An -tx1)"
    fi
    { tail -c +9 "$a/toto.001"; cat "$a/toto.002" "$a/toto.003"; } >"$work/data"
    expect_same "the parts hold the file's bytes in order" "$work/original.zip" "$work/data"

    dorvane a 'a:\toto' 'c:\'
    { banner; join_console 'a:\toto' 'c:\toto' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003'
        closing; } >"$work/expected"
    expect_run "'dorvane.exe a a:\\toto c:\\'" 0
    expect_same "c:\\toto.zip is the file again" "$work/original.zip" "$drive_c/toto.zip"

    local name
    for name in 'a:\toto.001' 'a:\toto.zip'; do
        rm -f "$drive_c/toto.zip"
        dorvane a "$name" 'c:'
        { banner; join_console 'a:\toto' 'c:\toto' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003'
            closing; } >"$work/expected"
    expect_run "'a $name c:' reads the same set into c:\\toto.zip" 0
        expect_same "c:\\toto.zip rebuilt from '$name'" "$work/original.zip" "$drive_c/toto.zip"
    done

    dorvane a 'a:\toto' ""
    { banner; join_console 'a:\toto' 'a:\toto' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003'
        closing; } >"$work/expected"
    expect_run "an empty destination rebuilds next to the parts" 0
    expect_same "a:\\toto.zip is the file again" "$work/original.zip" "$a/toto.zip"

    rm -f "$a"/*
    dorvane d 'f:\toto.zip' 75 'a:'
    { banner; split_console 'f:\toto.zip' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003'
        closing; } >"$work/expected"
    expect_run "'a:' alone as destination writes a:\\toto.001, ..." 0
    expect_sizes "the parts are in the root of A:" "$a" "${parts_of_sample[@]}"

    # The banner's own examples, verbatim.
    dorvane d 'f:\toto.zip' 75 'd:\backup\'
    { banner; split_console 'f:\toto.zip' 'd:\backup\toto.001' \
        'd:\backup\toto.002' 'd:\backup\toto.003'; closing; } >"$work/expected"
    expect_run "'DORVANE d f:\\toto.zip 75 d:\\backup\\'" 0
    expect_sizes "the parts are in d:\\backup" "$d/backup" "${parts_of_sample[@]}"
    rm -f "$d/backup"/*
    dorvane d 'f:\toto.zip' 75 'd:\backup'
    { banner; split_console 'f:\toto.zip' 'd:\backup\toto.001' \
        'd:\backup\toto.002' 'd:\backup\toto.003'; closing; } >"$work/expected"
    expect_run "'d:\\backup' without its backslash gives the same part names" 0
    rm -f "$f/toto.zip"
    dorvane a 'd:\backup\toto' 'f:\'
    { banner; join_console 'd:\backup\toto' 'f:\toto' 'd:\backup\toto.001' \
        'd:\backup\toto.002' 'd:\backup\toto.003'; closing; } >"$work/expected"
    expect_run "'DORVANE a d:\\backup\\toto f:\\'" 0
    expect_same "f:\\toto.zip is the file again" "$work/original.zip" "$f/toto.zip"

    # Relative names: the parts go to the current folder of the current drive.
    rm -f "$a"/*
    pushd "$a" >/dev/null || return
    dorvane d 'f:\toto.zip' 75
    popd >/dev/null || return
    { banner; split_console 'f:\toto.zip' 'toto.001' 'toto.002' 'toto.003'; closing; } >"$work/expected"
    expect_run "no destination: parts in the current folder" 0
    expect_sizes "the parts are in the current folder" "$a" "${parts_of_sample[@]}"
}

group_names() {
    local f=$work/f d=$work/d e=$work/e first stem name ext
    mkdir -p "$f" "$d" "$e"
    map f "$f"
    map d "$d"
    map e "$e"

    # "d:\my dir\" typed with its quotes arrives as 'd:\my dir"': it is that
    # folder, with its trailing backslash. Blanks after the quote (typed
    # before a redirection in cmd, '"d:\my dir\" < NUL', or at the end of a
    # script's line) stay in the argument after it: they are dropped.
    local typed
    for typed in 'd:\my dir"' 'd:\my dir" ' $'d:\\my dir"\t  '; do
        head -c 200000 /dev/urandom >"$f/toto.zip"
        mkdir -p "$d/my dir"
        dorvane d 'f:\toto.zip' 75 "$typed"
        { banner; split_console 'f:\toto.zip' 'd:\my dir\toto.001' 'd:\my dir\toto.002' \
            'd:\my dir\toto.003'; closing; } >"$work/expected"
        expect_run "'d f:\\toto.zip 75 $(printf %q "$typed")': the folder typed with its backslash" 0
        expect_sizes "the parts are in d:\\my dir" "$d/my dir" "${parts_of_sample[@]}"
        rm -rf "$d/my dir" "$f/toto.zip"
    done

    # Parts in D:\ΦΩΤΟΓΡΑΦΙΕΣ, part 2 on another disk, rebuilt into the same
    # folder typed 'φωτογραφιες' (final sigma): the rebuilt toto.002 would be
    # read back as part 2.
    local upper=ΦΩΤΟΓΡΑΦΙΕΣ lower=φωτογραφιες
    head -c 200000 /dev/urandom >"$f/toto.002"
    mkdir -p "$d/$upper"
    dorvane d 'f:\toto.002' 75 "d:\\$upper"
    expect_sizes "a set of toto.002 in d:\\$upper" "$d/$upper" "${parts_of_sample[@]}"
    mkdir -p "$work/sigma-aside"
    mv "$d/$upper/toto.002" "$work/sigma-aside/"
    keep "$d"
    dorvane a "d:\\$upper\\toto.001" "d:\\$lower\\"
    { banner; crlf "Assemble file d:\\$upper\\toto" "to d:\\$lower\\toto" "" \
        "Loading d:\\$upper\\toto.001" "Cannot create file !"; closing; } >"$work/expected"
    expect_run "the set's folder typed with a final sigma is the same folder: status 2" 2
    expect_kept "nothing is written into d:\\$upper" "$d"
    rm -rf "$d/$upper" "$f/toto.002" "$work/sigma-aside"

    # A whole file named toto.003, cut into parts in D:\, with part 2 on
    # another disk. Run from another drive, 'd:toto.001' is in the current
    # folder of D:, which is D:\: the rebuilt d:\toto.003 would be part 3.
    # However the set is named, the file is not rebuilt there.
    head -c 200000 /dev/urandom >"$f/toto.003"
    dorvane d 'f:\toto.003' 75 'd:\'
    { banner; split_console 'f:\toto.003' 'd:\toto.001' 'd:\toto.002' 'd:\toto.003'
        closing; } >"$work/expected"
    expect_run "'d f:\\toto.003 75 d:\\'" 0
    expect_header "part 1 carries the extension 003" "$d/toto.001" 30303300400d0300
    mkdir "$work/other-disk"
    mv "$d/toto.002" "$work/other-disk/"
    keep "$d"
    pushd "$f" >/dev/null || return
    for first in 'd:toto.001' 'd:\toto.001' 'D:TOTO'; do
        dorvane a "$first" 'd:\'
        stem=${first%.001}
        { banner; crlf "Assemble file $stem" "to d:\\${stem##*[:\\]}" "" "Loading $stem.001" \
            "Cannot create file !"; closing; } >"$work/expected"
        expect_run "'a $first d:\\' from drive F: would rebuild over part 3: status 2" 2
        expect_kept "every part on D: is left as it was after 'a $first d:\\'" "$d"
    done
    popd >/dev/null || return
    rm -rf "${d:?}"/* "$work/other-disk"

    # A header extension that ends in a dot or a space names a part once
    # Windows drops that dot or space (003. is 003): refused like a colon.
    mkdir "$d/s"
    head -c 200000 /dev/urandom >"$f/toto.zip"
    dorvane d 'f:\toto.zip' 75 'd:\s\'
    for ext in '003.' '002 '; do
        printf '%s' "$ext" | dd of="$d/s/toto.001" bs=1 count=4 conv=notrunc status=none
        keep "$d/s"
        dorvane a 'd:\s\toto' ""
        { banner; crlf 'Assemble file d:\s\toto' 'to d:\s\toto' "" 'Loading d:\s\toto.001' \
            "Loading error !"; closing; } >"$work/expected"
        expect_run "a header extension '$ext': status 6" 6
        expect_kept "nothing is created from the extension '$ext', every part is left as it was" "$d/s"
    done
    rm -rf "$d/s"

    # Names are told apart without regard to case: d:\out\toto.zip, the file
    # to rebuild, is part TOTO.003 under another name (a hard link), and the
    # set is named in lower case.
    mkdir "$d/p" "$d/out"
    cp "$f/toto.zip" "$f/TOTO.ZIP"
    dorvane d 'f:\TOTO.ZIP' 75 'd:\p\'
    ln "$d/p/TOTO.003" "$d/out/toto.zip"
    keep "$d"
    dorvane a 'd:\p\toto' 'd:\out\'
    { banner; crlf 'Assemble file d:\p\toto' 'to d:\out\toto' "" 'Loading d:\p\toto.001' \
        "Cannot create file !"; closing; } >"$work/expected"
    expect_run "the file to rebuild is part TOTO.003 under another name: status 2" 2
    expect_kept "every part and its other name are left as they were" "$d"
    rm -rf "${d:?}"/* "$f/TOTO.ZIP"

    # The set named 'd:toto' from D:'s current folder D:\p, which is not its
    # root: the folder is listed there, and each part is looked at there too.
    # The file to rebuild, d:\out\toto.zip, is part 2 under another name.
    mkdir "$d/p" "$d/out"
    dorvane d 'f:\toto.zip' 75 'd:\p\'
    ln "$d/p/toto.002" "$d/out/toto.zip"
    keep "$d"
    pushd "$d/p" >/dev/null || return
    dorvane a 'd:toto' 'd:\out\'
    popd >/dev/null || return
    { banner; crlf 'Assemble file d:toto' 'to d:\out\toto' "" 'Loading d:toto.001' \
        "Cannot create file !"; closing; } >"$work/expected"
    expect_run "'a d:toto d:\\out\\' from D:\\p, the output part 2 by another name: status 2" 2
    expect_kept "every part is left as it was after 'a d:toto d:\\out\\'" "$d"
    rm -rf "${d:?}"/*

    # A set named by its short (8.3) name; the file to rebuild, named after
    # it, is part 2 under another name.
    local short
    mkdir "$d/parts" "$d/out"
    cp "$f/toto.zip" "$f/totolongname.zip"
    dorvane d 'f:\totolongname.zip' 75 'd:\parts\'
    # Listed through Z:, Wine's drive for the Unix root: the short name is made
    # from the long one, whatever the drive.
    short=$(timeout 120 "$wine" cmd /c "dir /x z:${d//\//\\}\\parts" </dev/null 2>/dev/null |
        tr -d '\r' |
        awk '/ totolongname.001$/ { print $(NF - 1) }')
    short=${short%.001}
    if [ -z "$short" ]; then
        echo "SKIP a set named by its short name: Wine gave none for totolongname.001"
    else
        ln "$d/parts/totolongname.002" "$d/out/$short.zip"
        keep "$d"
        dorvane a "d:\\parts\\$short.001" 'd:\out\'
        { banner; crlf "Assemble file d:\\parts\\$short" "to d:\\out\\$short" "" \
            "Loading d:\\parts\\$short.001" "Cannot create file !"; closing; } >"$work/expected"
        expect_run "'a d:\\parts\\$short.001 d:\\out\\', the output part 2 by another name: status 2" 2
        expect_kept "every part is left as it was after the set named $short" "$d"
    fi
    rm -rf "${d:?}"/* "$f/totolongname.zip"

    # A name typed with a trailing dot is the name without it, as Windows
    # reads it: 'd:\toto.zip.' names the set of toto.zip.
    dorvane d 'f:\toto.zip' 75 'd:\'
    dorvane a 'd:\toto.zip.' 'e:\'
    { banner; join_console 'd:\toto' 'e:\toto' 'd:\toto.001' 'd:\toto.002' 'd:\toto.003'
        closing; } >"$work/expected"
    expect_run "'a d:\\toto.zip. e:\\' joins the set of toto.zip" 0
    expect_same "e:\\toto.zip is the file again" "$f/toto.zip" "$e/toto.zip"
    rm -rf "${d:?}"/* "${e:?}"/*

    # Header extension bytes that are not UTF-8 come from the DOS world: they
    # are read in the OEM code page (82 74 82 is "été" in code page 437).
    mkdir "$d/p"
    head -c 3000 /dev/urandom >"$f/x.bin"
    dorvane d 'f:\x.bin' 1 'd:\p\'
    printf '\202\164\202\0' | dd of="$d/p/x.001" bs=1 count=4 conv=notrunc status=none
    dorvane a 'd:\p\x' 'e:\'
    { banner; join_console 'd:\p\x' 'e:\x' 'd:\p\x.001' 'd:\p\x.002' 'd:\p\x.003'
        closing; } >"$work/expected"
    expect_run "'a d:\\p\\x e:\\' with the extension bytes 82 74 82" 0
    expect_same "the file comes back as e:\\x.été" "$f/x.bin" "$e/x.été"
    rm -rf "${d:?}"/* "${e:?}"/* "$f/x.bin"

    # A part is written only over a plain file: one with another name (a
    # backup that shares its data) is refused, and left as it was.
    mkdir "$d/q"
    head -c 1000 /dev/urandom >"$work/backup"
    cp "$work/backup" "$work/backup.kept"
    ln "$work/backup" "$d/q/toto.002"
    dorvane d 'f:\toto.zip' 75 'd:\q\'
    { banner; split_console 'f:\toto.zip' 'd:\q\toto.001' | head -n 4
        crlf 'Saving d:\q\toto.002' "Cannot create file !"; closing; } >"$work/expected"
    expect_run "part 2's name holds a file that has another name: status 2" 2
    expect_same "the file with another name is left as it was" "$work/backup.kept" "$work/backup"
    rm -rf "${d:?}"/*

    # Names in other scripts, in the DOS form of the manual, there and back.
    # The console text goes through a pipe: the names in it are UTF-8 and
    # every line ends in CR LF.
    mkdir "$d/p"
    for name in '文件' 'Ελληνικά 🎉'; do
        head -c 200000 /dev/urandom >"$f/$name.zip"
        through_pipe=1 dorvane d "f:\\$name.zip" 75 'd:\p\'
        { banner; split_console "f:\\$name.zip" "d:\\p\\$name.001" "d:\\p\\$name.002" \
            "d:\\p\\$name.003"; closing; } >"$work/expected"
        expect_run "'d f:\\$name.zip 75 d:\\p\\' prints the name in UTF-8" 0
        expect_sizes "the parts carry the stem '$name'" "$d/p" "$name.001=76800" \
            "$name.002=76800" "$name.003=46408"
        through_pipe=1 dorvane a "d:\\p\\$name" 'e:\'
        { banner; join_console "d:\\p\\$name" "e:\\$name" "d:\\p\\$name.001" \
            "d:\\p\\$name.002" "d:\\p\\$name.003"; closing; } >"$work/expected"
        expect_run "'a d:\\p\\$name e:\\' prints the name in UTF-8" 0
        expect_same "e:\\$name.zip is the file again" "$f/$name.zip" "$e/$name.zip"
        rm -f "$d/p"/* "$e"/*
    done

    # On a console the names show as the characters they are. Here the console
    # is Wine's, on a terminal that script(1) provides; what it shows is read
    # back with its cursor moves made spaces again, and each carriage return
    # taking the cursor back to the start of its line, where what follows is
    # written over what the line holds (the progress line of a part is
    # written over in the end). (Wine's console keeps one UTF-16 unit a cell,
    # so it would show an emoji as two marks: the name here keeps to the basic
    # plane, and the pipe above carries the emoji.)
    if ! command -v script >/dev/null || ! command -v perl >/dev/null; then
        echo "SKIP the names on a console: script or perl not found"
    elif ! script -qec true /dev/null </dev/null >/dev/null 2>&1; then
        echo "SKIP the names on a console: script cannot open a terminal here"
    else
        name='文件 Ελληνικά'
        head -c 200000 /dev/urandom >"$f/$name.zip"
        timeout 120 script -qec "$(printf '%q ' "$wine" "$exe" d "f:\\$name.zip" 75 'd:\p\') </dev/null" \
            /dev/null </dev/null >"$work/screen" 2>"$work/err"
        status=$?
        perl -pe 's/\e\[(\d*)C/" " x ($1 || 1)/ge; s/\e\[[?0-9;]*[a-zA-Z]//g;
            my $end = s/\n\z// ? "\n" : ""; my $line = "";
            for my $over (split /\r/, $_, -1) { substr($line, 0, length $over) = $over }
            $_ = $line . $end' \
            "$work/screen" >"$work/out"
        { banner; split_console "f:\\$name.zip" "d:\\p\\$name.001" "d:\\p\\$name.002" \
            "d:\\p\\$name.003"; closing; } | tr -d '\r' >"$work/expected"
        expect_run "on a console, 'd f:\\$name.zip 75 d:\\p\\' shows the name as typed" 0
        rm -f "$d/p"/*
    fi

    # The header's extension field: at most three bytes, as they are. '€' is
    # three bytes of UTF-8 and is stored so; 'éé' is four, so the field is
    # empty and the part names keep the extension, as does the rebuilt file.
    # 'toto.zi ' is typed with a trailing space, which Windows drops from the
    # name: the file is toto.zi, and its extension 'zi'.
    head -c 3000 /dev/urandom >"$f/x.€"
    cp "$f/x.€" "$f/x.éé"
    cp "$f/x.€" "$f/toto.zi"
    local source out header
    while IFS='|' read -r source stem out header; do
        dorvane d "f:\\$source" 1 'd:\p\'
        { banner; split_console_in 1 "f:\\$source" "d:\\p\\$stem.001" "d:\\p\\$stem.002" \
            "d:\\p\\$stem.003"; closing; } >"$work/expected"
        expect_run "'d f:\\$source 1 d:\\p\\'" 0
        expect_header "the header of '$source' is $header" "$d/p/$stem.001" "$header"
        dorvane a "d:\\p\\$stem" 'e:\'
        { banner; join_console "d:\\p\\$stem" "e:\\$stem" "d:\\p\\$stem.001" "d:\\p\\$stem.002" \
            "d:\\p\\$stem.003"; closing; } >"$work/expected"
        expect_run "'a d:\\p\\$stem e:\\'" 0
        expect_same "'$source' comes back as e:\\$out" "$f/x.€" "$e/$out"
        rm -f "$d/p"/* "$e"/*
    done <<'CASES'
x.€|x|x.€|e282ac00b80b0000
x.éé|x.éé|x.éé|00000000b80b0000
toto.zi |toto|toto.zi|7a690000b80b0000
CASES

    # A path past the 260 characters of the old calls: five folders of 60.
    local folder deep win
    folder=$(printf 'a-folder-with-a-name-of-sixty-characters-%019d' 0)
    deep=$folder/$folder/$folder/$folder/$folder
    mkdir -p "$d/$deep/parts" "$d/$deep/out"
    head -c 200000 /dev/urandom >"$d/$deep/toto.zip"
    win='d:\'${deep//\//\\}
    dorvane d "$win\\toto.zip" 75 "$win\\parts"
    { banner; split_console "$win\\toto.zip" "$win\\parts\\toto.001" "$win\\parts\\toto.002" \
        "$win\\parts\\toto.003"; closing; } >"$work/expected"
    expect_run "a source path of $((${#win} + 9)) characters cut into parts" 0
    expect_sizes "the parts are in the deep folder" "$d/$deep/parts" "${parts_of_sample[@]}"
    dorvane a "$win\\parts\\toto.001" "$win\\out\\"
    { banner; join_console "$win\\parts\\toto" "$win\\out\\toto" "$win\\parts\\toto.001" \
        "$win\\parts\\toto.002" "$win\\parts\\toto.003"; closing; } >"$work/expected"
    expect_run "the parts joined into a path of $((${#win} + 13)) characters" 0
    expect_same "the deep toto.zip is the file again" "$d/$deep/toto.zip" "$d/$deep/out/toto.zip"
}

# interactive ARGS...: starts dorvane.exe with its standard input on fd 3, so
# that the test answers each prompt after swapping disks.
interactive() {
    rm -f "$work/in"
    mkfifo "$work/in"
    (
        timeout 300 "$wine" "$exe" "$@" <"$work/in" >"$work/out" 2>"$work/err"
        echo $? >"$work/status"
    ) &
    runner=$!
    exec 3>"$work/in"
}
# prompted TEXT: true once the console ends with TEXT (a prompt waiting).
prompted() {
    local i
    for ((i = 0; i < 600; i++)); do
        [ "$(tail -c ${#1} "$work/out" 2>/dev/null)" = "$1" ] && return 0
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.1
    done
    fail "prompt '$1'" "not shown; console so far:"
    cat -A "$work/out"
    return 1
}
key() { printf '\r\n' >&3; }
ended() {
    exec 3>&-
    wait "$runner"
    status=$(cat "$work/status")
}

group_disks() {
    [ "$(id -u)" = 0 ] || skip "not root: drive A: cannot be a small tmpfs, so the free-space prompts are not tested"
    local f=$work/f a=$work/floppy box=$work/box
    sample "$f"
    mkdir -p "$a" "$box"/{1,2,3}
    # 96 Kb: one full part of 75 Kb fits, a second one does not.
    mount -t tmpfs -o size=96k dorvane-floppy "$a" ||
        skip "cannot mount a tmpfs (no privilege in this container)"
    mounted+=("$a")
    map f "$f"
    map a "$a"

    # Standard input at its end: the prompt for part 2 ends the run.
    dorvane d 'f:\toto.zip' 75 'a:\'
    { banner; split_console 'f:\toto.zip' 'a:\toto.001' | head -n 4
        printf '%s' 'Insert disk to save a:\toto.002...'; crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "a full disk and no other: prompt, then status 8" 8
    expect_sizes "part 1 stays on the full disk" "$a" toto.001=76800
    rm -f "$a"/*

    # Relative names are on the current drive: started in A:'s root, the
    # parts go there, and so does the free-space check.
    pushd "$a" >/dev/null || return
    dorvane d 'f:\toto.zip' 75
    popd >/dev/null || return
    { banner; split_console 'f:\toto.zip' 'toto.001' | head -n 4
        printf '%s' 'Insert disk to save toto.002...'; crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "no destination on a full current drive: prompt, then status 8" 8
    expect_sizes "part 1 is in the current folder of A:" "$a" toto.001=76800
    rm -f "$a"/*

    # A new disk for each part: the test swaps them while the prompt waits.
    interactive d 'f:\toto.zip' 75 'a:\'
    if prompted 'Insert disk to save a:\toto.002...'; then
        mv "$a/toto.001" "$box/1/"
        key
        if prompted 'Insert disk to save a:\toto.003...'; then
            mv "$a/toto.002" "$box/2/"
            key
        fi
    fi
    ended
    { banner; crlf 'Disassemble file f:\toto.zip' "in 75 Kb parts" "" 'Saving a:\toto.001'
        printf '%s' 'Insert disk to save a:\toto.002...'; crlf 'Saving a:\toto.002'
        printf '%s' 'Insert disk to save a:\toto.003...'; crlf 'Saving a:\toto.003' \
            "" "No problem !"; closing; } >"$work/expected"
    expect_run "one disk per part, a prompt before parts 2 and 3" 0
    mv "$a/toto.003" "$box/3/"
    expect_sizes "disk 1 holds part 1" "$box/1" toto.001=76800
    expect_sizes "disk 2 holds part 2" "$box/2" toto.002=76800
    expect_sizes "disk 3 holds part 3" "$box/3" toto.003=46408

    # Rebuilding with disk 3 still in the drive: a prompt for every part.
    mv "$box/3/toto.003" "$a/"
    interactive a 'a:\toto' 'c:\'
    local n
    for n in 1 2 3; do
        prompted "Insert disk to load a:\\toto.00$n..." || break
        mv "$a"/toto.00* "$box/$((n == 1 ? 3 : n - 1))/"
        mv "$box/$n/toto.00$n" "$a/"
        key
    done
    ended
    { banner; crlf 'Assemble file a:\toto' 'to c:\toto' ""
        for n in 1 2 3; do printf '%s' "Insert disk to load a:\\toto.00$n..."; crlf "Loading a:\\toto.00$n"; done
        crlf "" "No problem !"; closing; } >"$work/expected"
    expect_run "'a a:\\toto c:\\' asks for each disk in turn" 0
    expect_same "c:\\toto.zip rebuilt from three disks" "$f/toto.zip" "$drive_c/toto.zip"

    # A volume mounted in a folder of D: is measured as itself, not as D:.
    local d=$work/d
    mkdir -p "$d/mnt"
    if ! mount -t tmpfs -o size=96k dorvane-mounted "$d/mnt"; then
        fail "a tmpfs mounted in d:\\mnt" "mount failed where A:'s worked"
        return
    fi
    mounted+=("$d/mnt")
    map d "$d"
    dorvane d 'f:\toto.zip' 75 'd:\mnt\'
    { banner; split_console 'f:\toto.zip' 'd:\mnt\toto.001' | head -n 4
        printf '%s' 'Insert disk to save d:\mnt\toto.002...'; crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "the volume mounted in d:\\mnt, full after part 1: prompt, then status 8" 8
    expect_sizes "part 1 stays on the volume in d:\\mnt" "$d/mnt" toto.001=76800
}

# A disk that is not in its drive when the split starts: drive A: (removable)
# is mapped onto a folder that is not there yet.
group_media() {
    local f=$work/f stick=$work/stick e=$work/e
    declare_floppy
    sample "$f"
    mkdir -p "$e"
    map f "$f"
    map a "$stick"
    map e "$e"

    # Standard input at its end: the prompt gets its key at once, the drive is
    # still empty, and nothing is written.
    dorvane d 'f:\toto.zip' 75 'a:\'
    { banner; split_console 'f:\toto.zip' | head -n 3
        printf '%s' 'Insert disk to save a:\toto.001...'; crlf "Program aborted !"
        closing; } >"$work/expected"
    expect_run "no disk in A: and none given: prompt, then status 8" 8
    [ ! -e "$stick" ] && pass "nothing was created for the empty drive" ||
        fail "nothing was created for the empty drive" "$(ls -la "$stick")"

    # The disk goes in while the prompt waits: the split goes on onto it.
    interactive d 'f:\toto.zip' 75 'a:\'
    if prompted 'Insert disk to save a:\toto.001...'; then
        mkdir "$stick"
        key
    fi
    ended
    { banner; crlf 'Disassemble file f:\toto.zip' "in 75 Kb parts" ""
        printf '%s' 'Insert disk to save a:\toto.001...'
        crlf 'Saving a:\toto.001' 'Saving a:\toto.002' 'Saving a:\toto.003' "" "No problem !"
        closing; } >"$work/expected"
    expect_run "no disk in A:, then one put in at the prompt: the split goes on" 0
    expect_sizes "the parts are on the disk put in" "$stick" "${parts_of_sample[@]}"
    dorvane a 'a:\toto' 'e:\'
    { banner; join_console 'a:\toto' 'e:\toto' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003'
        closing; } >"$work/expected"
    expect_run "'a a:\\toto e:\\' from that disk" 0
    expect_same "e:\\toto.zip is the file again" "$f/toto.zip" "$e/toto.zip"
}

# The flushes, seen from outside: strace records the fsync calls that Wine
# makes for FlushFileBuffers, with the file each is made on.
group_flush() {
    command -v strace >/dev/null || skip "strace not found (install strace): the flushes cannot be seen"
    strace -f -qq -o /dev/null true 2>/dev/null ||
        skip "strace cannot trace a program here (ptrace is not allowed)"
    local f=$work/f a=$work/a d=$work/d
    declare_floppy
    sample "$f"
    mkdir -p "$a" "$d"
    map f "$f"
    map a "$a"
    map d "$d"
    a=$(realpath "$a")
    d=$(realpath "$d")

    # traced ARGS...: a run of dorvane.exe with its flushes and writes in
    # $work/trace, the files flushed in order in $work/flushed.
    traced() {
        timeout 120 strace -f -qq -y -e trace=fsync,fdatasync,write -o "$work/trace" \
            "$wine" "$exe" "$@" </dev/null >"$work/out" 2>"$work/err"
        status=$?
        sed -n 's/.*f\(data\)\{0,1\}sync([0-9]*<\([^>]*\)>).*/\2/p' "$work/trace" |
            grep -v "^$WINEPREFIX" >"$work/flushed"
    }
    # expect_flushed NAME FILE...: the run flushed exactly these files, in order.
    expect_flushed() {
        local name=$1
        shift
        if [ "$(cat "$work/flushed")" = "$(printf '%s\n' "$@" | sed '/^$/d')" ]; then
            pass "$name"
        else
            fail "$name" "flushed [$(echo $(cat "$work/flushed"))], expected [$*]"
        fi
    }

    traced d 'f:\toto.zip' 75 'a:\'
    { banner; split_console 'f:\toto.zip' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003'
        closing; } >"$work/expected"
    expect_run "'d f:\\toto.zip 75 a:\\' under strace" 0
    expect_flushed "each part on the removable A: is flushed, once" \
        "$a/toto.001" "$a/toto.002" "$a/toto.003"

    # The same drive named by its device path is the same removable drive.
    rm -f "$a"/toto.00?
    traced d 'f:\toto.zip' 75 '\\.\a:\'
    { banner; split_console 'f:\toto.zip' '\\.\a:\toto.001' '\\.\a:\toto.002' \
        '\\.\a:\toto.003'; closing; } >"$work/expected"
    expect_run "'d f:\\toto.zip 75 \\\\.\\a:\\' under strace" 0
    expect_flushed "A: named as \\\\.\\a:\\ is flushed too" \
        "$a/toto.001" "$a/toto.002" "$a/toto.003"

    traced d 'f:\toto.zip' 75 'd:\'
    { banner; split_console 'f:\toto.zip' 'd:\toto.001' 'd:\toto.002' 'd:\toto.003'
        closing; } >"$work/expected"
    expect_run "'d f:\\toto.zip 75 d:\\' under strace" 0
    expect_flushed "each part on the fixed D: is flushed too: a prompt may follow any part" \
        "$d/toto.001" "$d/toto.002" "$d/toto.003"

    # The rebuilt file is written under a temporary name and takes its own
    # only when whole: its data is put on the medium once before that rename,
    # on any drive, so that a crash leaves the old file or the whole new one.
    # On the removable A: its name is flushed after the rename too, before
    # "No problem !". Nothing is flushed twice.
    rm -f "$a"/*
    traced a 'd:\toto' 'a:\'
    { banner; join_console 'd:\toto' 'a:\toto' 'd:\toto.001' 'd:\toto.002' 'd:\toto.003'
        closing; } >"$work/expected"
    expect_run "'a d:\\toto a:\\' under strace" 0
    expect_flushed "the rebuilt file on the removable A: is flushed once, then its name" \
        "$a/.toto.zip.dorvane~" "$a/toto.zip"
    traced a 'd:\toto' 'f:\'
    { banner; join_console 'd:\toto' 'f:\toto' 'd:\toto.001' 'd:\toto.002' 'd:\toto.003'
        closing; } >"$work/expected"
    expect_run "'a d:\\toto f:\\' under strace" 0
    expect_flushed "the rebuilt file on the fixed F: is flushed once, before its rename" \
        "$(realpath "$f")/.toto.zip.dorvane~"

    if [ "$(id -u)" != 0 ]; then
        echo "SKIP the flush before a swap prompt: not root, so A: cannot be a small tmpfs"
        return
    fi
    rm -f "$a"/*
    mount -t tmpfs -o size=96k dorvane-floppy "$a" || {
        echo "SKIP the flush before a swap prompt: cannot mount a tmpfs"
        return
    }
    mounted+=("$a")
    traced d 'f:\toto.zip' 75 'a:\'
    { banner; split_console 'f:\toto.zip' 'a:\toto.001' | head -n 4
        printf '%s' 'Insert disk to save a:\toto.002...'; crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "a full A: under strace: prompt, then status 8" 8
    expect_flushed "part 1 is flushed" "$a/toto.001"
    local flushed_at prompted_at
    flushed_at=$(grep -n "sync([0-9]*<$a/toto.001>" "$work/trace" | head -n 1 | cut -d: -f1)
    prompted_at=$(grep -n 'write(.*Insert disk to save' "$work/trace" | head -n 1 | cut -d: -f1)
    if [ -n "$flushed_at" ] && [ -n "$prompted_at" ] && ((flushed_at < prompted_at)); then
        pass "part 1 is on the disk before the prompt to swap it is shown"
    else
        fail "part 1 is on the disk before the prompt to swap it is shown" \
            "flushed at trace line '$flushed_at', prompt written at line '$prompted_at'"
    fi

    # A fixed drive, as Windows calls USB disks and SSDs, is flushed before
    # the prompt too.
    local e=$work/fixed
    mkdir -p "$e"
    mount -t tmpfs -o size=96k dorvane-fixed "$e" || {
        echo "SKIP the flush before a swap prompt on a fixed drive: cannot mount a tmpfs"
        return
    }
    mounted+=("$e")
    map e "$e"
    e=$(realpath "$e")
    traced d 'f:\toto.zip' 75 'e:\'
    { banner; split_console 'f:\toto.zip' 'e:\toto.001' | head -n 4
        printf '%s' 'Insert disk to save e:\toto.002...'; crlf "Program aborted !"; closing; } >"$work/expected"
    expect_run "a full fixed E: under strace: prompt, then status 8" 8
    expect_flushed "part 1 on the fixed E: is flushed" "$e/toto.001"
    flushed_at=$(grep -n "sync([0-9]*<$e/toto.001>" "$work/trace" | head -n 1 | cut -d: -f1)
    prompted_at=$(grep -n 'write(.*Insert disk to save' "$work/trace" | head -n 1 | cut -d: -f1)
    if [ -n "$flushed_at" ] && [ -n "$prompted_at" ] && ((flushed_at < prompted_at)); then
        pass "part 1 is on the fixed disk before the prompt to swap it is shown"
    else
        fail "part 1 is on the fixed disk before the prompt to swap it is shown" \
            "flushed at trace line '$flushed_at', prompt written at line '$prompted_at'"
    fi
}

# An exFAT stick as people carry one (through FUSE, on a loop device) as drive
# X:, with 43 clusters of 4 KiB free: parts of 1 Kb take one cluster each, and
# the folder they go into, whose first cluster holds 42 names, must grow by a
# cluster for the 43rd, which takes the last one free.
# The part that finds no room for that reason does so only as it is created
# or written: its "Saving" line comes before the prompt. It is not left on the
# full stick, and goes whole on the next one.
group_sticks() {
    [ "$(id -u)" = 0 ] || skip "not root: no exFAT stick can be mounted"
    local tool
    for tool in mkfs.exfat mount.exfat-fuse losetup; do
        command -v "$tool" >/dev/null || skip "$tool not found (exfatprogs, exfat-fuse, mount)"
    done
    [ -w /dev/fuse ] || skip "no /dev/fuse"
    local f=$work/f x=$work/x box=$work/box devices=() n
    mkdir -p "$f" "$x" "$box"
    head -c 50000 /dev/urandom >"$f/s.bin" # 49 parts of 1 Kb, the last 856 bytes
    for n in 1 2; do
        truncate -s 4M "$work/stick$n.img" && mkfs.exfat "$work/stick$n.img" >/dev/null 2>&1 ||
            skip "mkfs.exfat failed"
        devices+=("$(losetup -f --show "$work/stick$n.img")") || skip "no free loop device"
    done
    detach() { losetup -d "${devices[@]}" 2>/dev/null; }
    plug() {
        mount.exfat-fuse "${devices[$1 - 1]}" "$x" >/dev/null 2>&1 && mounted+=("$x") &&
            mkdir -p "$x/d"
    }
    pull() { umount "$x"; }
    map f "$f"
    map x "$x"

    plug 1 || { detach; skip "cannot mount an exFAT stick through FUSE"; }
    local avail block
    read -r avail block < <(stat -f -c '%a %S' "$x")
    head -c $(((avail - 43) * block)) /dev/zero >"$x/filler"
    interactive d 'f:\s.bin' 1 'x:\d'
    local i
    for ((i = 0; i < 600; i++)); do
        grep -q 'Insert disk to save' "$work/out" 2>/dev/null && break
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.1
    done
    # The part asked for, from its prompt: x:\d\s.NNN.
    local asked
    asked=$(grep -ao 'Insert disk to save x:\\d\\s\.[0-9]*\.\.\.' "$work/out" | head -n 1 |
        sed 's/.*\\s\.\([0-9]*\)\.\.\./\1/')
    if [ -z "$asked" ]; then
        fail "a prompt for a part of x:\\d" "none shown; console so far:"
        cat -A "$work/out"
        ended
        pull
        detach
        return
    fi
    pass "x:\\d\\s.$asked, which finds no room on the first stick, is asked for"
    pull
    plug 2
    key
    ended
    local k want=() names=()
    {
        banner
        crlf 'Disassemble file f:\s.bin' "in 1 Kb parts" ""
        for ((k = 1; k <= 49; k++)); do
            printf -v name 's.%03d' "$k"
            [ "$k" = "$((10#$asked))" ] && printf '%s' "Insert disk to save x:\\d\\$name..."
            crlf "Saving x:\\d\\$name"
            [ "$k" = "$((10#$asked - 1))" ] && crlf "Saving x:\\d\\s.$asked"
        done
        crlf "" "No problem !"
        closing
    } >"$work/expected"
    expect_run "the part that finds no room is asked for after its Saving line, then written whole" 0
    for ((k = 10#$asked; k <= 49; k++)); do
        printf -v name 's.%03d' "$k"
        want+=("$name=$((k == 49 ? 856 : 1024))")
    done
    expect_sizes "the second stick holds parts $asked to 049" "$x/d" "${want[@]}"
    cp "$x"/d/* "$box/"
    pull
    plug 1
    want=()
    for ((k = 1; k < 10#$asked; k++)); do
        printf -v name 's.%03d' "$k"
        want+=("$name=1024")
    done
    expect_sizes "the first stick holds the parts before, each whole, and nothing of part $asked" \
        "$x/d" "${want[@]}"
    cp "$x"/d/* "$box/"
    pull
    detach
    map b "$box"
    dorvane a 'b:\s' 'c:\'
    if [ "$status" = 0 ]; then pass "the parts of both sticks join back"; else
        fail "the parts of both sticks join back" "exit status $status"; fi
    expect_same "c:\\s.bin is the file again" "$f/s.bin" "$drive_c/s.bin"
}

# Wine's console in a terminal: tmux runs dorvane.exe and the test types at
# its prompts, then reads the screen. Everything printed is on the screen
# before a wait begins, so the key typed at a prompt is echoed right after it
# and what follows starts on the next line; one key and Enter answer one wait.
group_console() {
    command -v tmux >/dev/null || skip "tmux not found (install tmux): no terminal to type on"
    local f=$work/f
    sample "$f"
    map f "$f"
    local tmux_cmd=(tmux -S "$work/tmux.sock" -f /dev/null)
    # on_screen TEXT: true once the screen shows TEXT.
    on_screen() {
        local i
        for ((i = 0; i < 600; i++)); do
            "${tmux_cmd[@]}" capture-pane -p 2>/dev/null | grep -qF -- "$1" && return 0
            sleep 0.1
        done
        return 1
    }
    # typed ARGS...: starts dorvane.exe in a terminal of 80 by 50.
    typed() {
        rm -f "$work/status"
        printf '%q ' "$wine" "$exe" "$@" >"$work/console.sh"
        printf '\necho $? >%q\nsleep 600\n' "$work/status" >>"$work/console.sh"
        "${tmux_cmd[@]}" new-session -d -x 80 -y 50 "bash $(printf %q "$work/console.sh")"
    }
    # screen_then_status NAME: the screen without its trailing blanks, into
    # $work/out, and the exit status once the program has ended.
    screen_then_status() {
        local i
        for ((i = 0; i < 600; i++)); do
            [ -s "$work/status" ] && break
            sleep 0.1
        done
        status=$(cat "$work/status" 2>/dev/null || echo "none (still running)")
        "${tmux_cmd[@]}" capture-pane -p | sed -e 's/[[:space:]]*$//' |
            sed -e ':a' -e '/^\n*$/{$d;N;ba' -e '}' >"$work/out"
        "${tmux_cmd[@]}" kill-server 2>/dev/null
    }
    # type_keys KEYS: typed once the screen has settled (a key typed before the
    # wait begins is dropped, by design).
    type_keys() {
        sleep 1
        "${tmux_cmd[@]}" send-keys "$@"
    }

    # A prompt for a part that is not there, answered with 'q' and Enter: the
    # run aborts; then the hold after the closing line, answered with Enter.
    typed ah 'f:\missing\toto' 'f:\'
    if on_screen 'Insert disk to load f:\missing\toto.001...'; then
        type_keys q Enter
        on_screen 'Program aborted !' && type_keys Enter
    else
        fail "the load prompt is on the screen" "not shown"
    fi
    screen_then_status
    { banner; crlf 'Assemble file f:\missing\toto' 'to f:\toto' ""
        crlf 'dorvane: f:\missing\toto.001: not found; Enter looks again, q gives up' \
            'Insert disk to load f:\missing\toto.001...q' "Program aborted !"; closing; } |
        tr -d '\r' | sed -e '$d' >"$work/expected"
    # The Enter of the hold: an empty line, where the closing line's own empty
    # line was.
    expect_run "on a console, 'q' and Enter at the prompt show after it and answer it alone" 8

    # The hold after a bad command: the key shows below the closing line.
    typed xh
    on_screen 'Bad parameters !' && type_keys y Enter
    screen_then_status
    { banner; crlf "dorvane: xh: unknown command; 'dorvane --help' lists them" "Bad parameters !"
        closing; crlf y; } | tr -d '\r' >"$work/expected"
    expect_run "on a console, the key at the hold shows after the closing line" 1
}

# ---------------------------------------------------------------------------
group_recovery() {
    local f=$work/f a=$work/a
    sample "$f"
    cp "$f/toto.zip" "$work/original.zip"
    mkdir -p "$a"
    map f "$f"
    map a "$a"

    dorvane d 'f:\toto.zip' 75 'a:\' --recovery
    { banner; split_console 'f:\toto.zip' 'a:\toto.001' 'a:\toto.002' 'a:\toto.003' \
        'a:\toto.vol0+1.par2'; closing; } >"$work/expected"
    expect_run "'dorvane.exe d f:\\toto.zip 75 a:\\ --recovery'" 0
    if (cd "$a" && sha256sum --strict -c toto.sha256 >"$work/check" 2>&1); then
        pass "sha256sum checks the manifest dorvane.exe wrote"
    else
        fail "sha256sum checks the manifest dorvane.exe wrote" "$(cat "$work/check")"
    fi
    if ! command -v par2 >/dev/null; then
        echo "SKIP par2 is not installed (Debian: par2): the PAR2 set is not checked"
    elif (cd "$a" && par2 verify toto.par2 >"$work/check" 2>&1); then
        pass "par2 verifies the set dorvane.exe wrote"
    else
        fail "par2 verifies the set dorvane.exe wrote" "$(tail -5 "$work/check")"
    fi

    rm "$a/toto.002"
    dorvane a 'a:\toto' 'c:\'
    { banner; crlf 'Assemble file a:\toto' 'to c:\toto' "" 'Loading a:\toto.001' \
        'Insert disk to load a:\toto.002...Loading a:\toto.003' 'Loading a:\toto.vol0+1.par2' \
        'Rebuilt a:\toto.002' "" "No problem !"; closing; } >"$work/expected"
    expect_run "dorvane.exe rebuilds a part gone from the recovery volume" 0
    expect_same "c:\\toto.zip is the file again" "$work/original.zip" "$drive_c/toto.zip"

    if ! command -v par2 >/dev/null; then
        echo "SKIP par2 is not installed (Debian: par2): no repair across the hosts"
        return
    fi
    # The set dorvane.exe wrote, repaired by Linux's par2: a part deleted,
    # then a part damaged.
    rm -f "$drive_c/toto.zip"
    dorvane d 'f:\toto.zip' 75 'a:\' --recovery
    cp "$a/toto.002" "$work/part"
    rm "$a/toto.002"
    repaired_by_par2 "par2 rebuilds a part deleted from a set dorvane.exe wrote" "$a" toto.002
    cp "$a/toto.003" "$work/part"
    printf '\377' | dd of="$a/toto.003" bs=1 seek=1000 conv=notrunc status=none
    repaired_by_par2 "par2 repairs a part damaged in a set dorvane.exe wrote" "$a" toto.003

    # A set written on Linux by the standard tools, as Dorvane lays one out
    # (part 1 led by the header), with sha256sum's manifest and par2's own
    # index and volume of one recovery slice: dorvane.exe checks it and
    # rebuilds a part deleted, then a part damaged.
    local l=$work/l
    mkdir -p "$l"
    map l "$l"
    { printf 'zip\0\100\015\003\000'; cat "$work/original.zip"; } |
        (cd "$l" && split -b 76800 -d -a 3 --numeric-suffixes=1 - toto.)
    (cd "$l" && sha256sum toto.00? >toto.sha256 &&
        par2 create -q -s76800 -c1 -n1 toto.par2 toto.00? >"$work/create" 2>&1) ||
        fail "par2 creates a set of parts cut on Linux" "$(tail -5 "$work/create")"
    if [ -f "$l/toto.vol0+1.par2" ]; then
        pass "par2 names its one volume toto.vol0+1.par2"
    else
        fail "par2 names its one volume toto.vol0+1.par2" "$(ls "$l")"
    fi
    cp -a "$l" "$work/l-whole"
    dorvane a 'l:\toto' 'c:\'
    { banner; join_console 'l:\toto' 'c:\toto' 'l:\toto.001' 'l:\toto.002' 'l:\toto.003'; closing; } \
        >"$work/expected"
    expect_run "dorvane.exe joins and checks a set written on Linux" 0
    expect_same "c:\\toto.zip is the file" "$work/original.zip" "$drive_c/toto.zip"

    rm -f "$drive_c/toto.zip" "$l/toto.003"
    dorvane a 'l:\toto' 'c:\'
    { banner; crlf 'Assemble file l:\toto' 'to c:\toto' "" 'Loading l:\toto.001' \
        'Loading l:\toto.002' 'Insert disk to load l:\toto.003...Loading l:\toto.vol0+1.par2' \
        'Rebuilt l:\toto.003' "" "No problem !"; closing; } >"$work/expected"
    expect_run "dorvane.exe rebuilds a part deleted from a set par2 wrote on Linux" 0
    expect_same "c:\\toto.zip is the file again" "$work/original.zip" "$drive_c/toto.zip"

    rm -f "$drive_c/toto.zip"
    cp "$work/l-whole/toto.003" "$l/"
    printf '\377' | dd of="$l/toto.002" bs=1 seek=5000 conv=notrunc status=none
    dorvane a 'l:\toto' 'c:\'
    { banner; crlf 'Assemble file l:\toto' 'to c:\toto' "" 'Loading l:\toto.001' \
        'Loading l:\toto.002' 'Loading l:\toto.003' 'Loading l:\toto.vol0+1.par2' \
        'Rebuilt l:\toto.002' "" "No problem !"; closing; } >"$work/expected"
    expect_run "dorvane.exe rebuilds a part damaged in a set par2 wrote on Linux" 0
    expect_same "c:\\toto.zip is the file again" "$work/original.zip" "$drive_c/toto.zip"
}

# repaired_by_par2 NAME FOLDER PART: par2 verify finds the set in FOLDER
# damaged, par2 repair mends it, PART is then as kept in $work/part before the
# damage, and the set's manifest checks.
repaired_by_par2() {
    local name=$1 folder=$2
    if (cd "$folder" && par2 verify -q toto.par2 >"$work/check" 2>&1); then
        fail "$name" "par2 verify finds nothing wrong"
    elif ! (cd "$folder" && par2 repair -q toto.par2 >"$work/check" 2>&1); then
        fail "$name" "$(tail -5 "$work/check")"
    elif ! cmp -s "$folder/$3" "$work/part"; then
        fail "$name" "$3 is not as it was written"
    elif ! (cd "$folder" && sha256sum --strict -c toto.sha256 >"$work/check" 2>&1); then
        fail "$name" "$(cat "$work/check")"
    else
        pass "$name"
    fi
    rm -f "$folder"/*.1 # the damaged part, kept by par2 under another name
}

case "$group" in
banner | statuses | drives | disks | names | media | flush | sticks | console | recovery) "group_$group" ;;
*)
    echo "unknown group: $group"
    exit 2
    ;;
esac
finish
