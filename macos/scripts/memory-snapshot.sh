#!/bin/bash
# memory-snapshot.sh - takes one memory reading for Harrowvellin.
#
# Started every 30 minutes by the measuring job with exactly these variables:
#   HOME, PATH, DAILY_CAP (most reading files per day folder), SNAPSHOT_DIR (the data folder),
#   HVL_LABEL (the job label), HVL_PLIST (the job file, empty under the registered agent).
# Each start writes one file SNAPSHOT_DIR/<YYYY-MM-DD>/<HH-MM>-report.txt (local time), first under
# a hidden name in SNAPSHOT_DIR, then renamed into place. Once DONE exists, or 14 days after the
# time in .started, it makes sure DONE exists and writes no further readings. It never creates or
# deletes .started, .hvl-owned or share.json and writes nothing outside SNAPSHOT_DIR. It prints one
# short line per start; the job appends it to snapshot-launchd.log.
#
# The figures come from the system's own tools on macOS (top, sysctl, vm_stat, ioreg) and from
# /proc and /sys on Linux. Every number is written as an integer or with exactly two decimals.
#
# It runs every half hour for two weeks, so it keeps to shell builtins: no command substitution
# or pipe per line, and on Linux no other program but mv and, once a day, mkdir (the time comes
# from printf where bash has it, else from one date call). It keeps to what bash 3.2 has
# (printf -v, read -a, parameter expansion, no mapfile, no associative arrays).
#
# Each file of /proc is read with a single read call: a file that changes while it is read line
# by line (the counters of /proc/vmstat do, all the time) comes back with torn lines, since every
# line read moves the file offset back and the kernel writes the text anew.

set -u
umask 022
export LC_ALL=C

RUN_DAYS=14
DEFAULT_CAP=200

# The epoch seconds, the day, the hour and minute, and the time for the log: through printf where
# bash has its time format (4.2 and later), else through one date call.
when=''
if [ "${BASH_VERSINFO[0]}" -gt 4 ] || { [ "${BASH_VERSINFO[0]}" -eq 4 ] && [ "${BASH_VERSINFO[1]}" -ge 2 ]; }; then
    printf -v when '%(%s %Y-%m-%d %H-%M %H:%M:%S)T' -1
else
    when=$(date '+%s %Y-%m-%d %H-%M %H:%M:%S')
fi
set -- $when
now=${1:-}
stamp="${2:-} ${3:-}"
clock="${2:-} ${4:-}"
# The system's name as uname -s gives it. Where the kernel names itself under /proc and the macOS
# tools are not at hand (no vm_stat on the PATH, without which the macOS branch reads nothing), that
# name is read without starting uname. (exec: the command substitution runs uname itself.)
system=''
if [ -r /proc/sys/kernel/ostype ] && ! type -P vm_stat > /dev/null 2>&1; then
    read -r system < /proc/sys/kernel/ostype
fi
[ -n "$system" ] || system=$(exec uname -s 2>/dev/null)

say() {
    printf '%s memory-snapshot: %s\n' "$clock" "$*"
}

# True when $1 is digits only, at most 18 of them (so that bash arithmetic never overflows).
is_digits() {
    case "$1" in
        '' | *[!0-9]*) return 1 ;;
    esac
    [ "${#1}" -le 18 ]
}

# Sets the variable named $1 to $2 when $2 is digits (is_digits); otherwise fails and leaves it.
digits_to() {
    is_digits "$2" || return 1
    printf -v "$1" '%s' "$2"
}

# Sets the variable named $1 to $2 / $3 as text with two decimals ($2, $3 >= 0, $3 > 0).
decimal2_to() {
    local h=$(( $2 * 100 / $3 ))
    printf -v "$1" '%d.%02d' $(( h / 100 )) $(( h % 100 ))
}

# Sets the variable named $1 to gigabytes from $2 bytes: whole when exact, otherwise two decimals.
gb_text_to() {
    local g=1073741824
    if [ $(( $2 % g )) -eq 0 ]; then
        printf -v "$1" '%d' $(( $2 / g ))
    else
        decimal2_to "$1" "$2" "$g"
    fi
}

# Sets the variable named $1 to $2 with every run of two or more of the character $3 made one.
squeeze_to() {
    local text=$2 pair="$3$3"
    while :; do
        case "$text" in
            *"$pair"*) text=${text//"$pair"/$3} ;;
            *) break ;;
        esac
    done
    printf -v "$1" '%s' "$text"
}

# Sets the array named $1 to the lines of the file $2 (empty lines left out), read in one go.
# With $3, only the whole lines within its first $3 bytes. Fails when the file cannot be read.
# (bash 3.2 reads byte by byte here, so it is meant for the short files of /proc.)
lines_of() {
    eval "$1=()"
    [ -r "$2" ] || return 1
    if [ -z "${3:-}" ]; then
        IFS=$'\n' read -r -d '' -a "$1" < "$2"
    elif IFS=$'\n' read -r -d '' -n "$3" -a "$1" < "$2"; then
        # Stopped at the limit, not at the end: the last line may be cut short.
        eval "[ \${#$1[@]} -eq 0 ] || unset \"$1[\${#$1[@]}-1]\""
    fi
    return 0
}

# Waits one second without starting a program: a read with a time limit from a new pseudo-terminal,
# whose other side nobody opens, so that nothing ever arrives. Where that cannot be opened, or the
# read ends before its time, sleep.
wait_one_second() {
    { read -r -t 1 _ <> /dev/ptmx; } 2>/dev/null
    [ $? -gt 128 ] || sleep 1
}

# ---------------------------------------------------------------------------------------------
# Linux: /proc/meminfo, /proc/vmstat, /proc/pressure/memory, /proc/stat and the machine's identity.

linux_reading() {
    local k v rest line
    local -a lines
    local MemTotal=0 MemFree=0 MemAvailable=0 SwapTotal=0 SwapFree=0 AnonPages=0
    local Unevictable=0 SUnreclaim=0 KernelStack=0 PageTables=0 Zswap=0 Zswapped=0
    local ActiveFile=0 InactiveFile=0
    # "Key:   value kB": the key, and the first word after the colon.
    lines_of lines /proc/meminfo
    for line in ${lines[@]+"${lines[@]}"}; do
        k=${line%%:*}
        v=${line#*:}
        v=${v#"${v%%[! ]*}"}
        v=${v%% *}
        is_digits "$v" || continue
        case "$k" in
            MemTotal) MemTotal=$v ;;
            MemFree) MemFree=$v ;;
            MemAvailable) MemAvailable=$v ;;
            SwapTotal) SwapTotal=$v ;;
            SwapFree) SwapFree=$v ;;
            AnonPages) AnonPages=$v ;;
            Unevictable) Unevictable=$v ;;
            SUnreclaim) SUnreclaim=$v ;;
            KernelStack) KernelStack=$v ;;
            PageTables) PageTables=$v ;;
            Zswap) Zswap=$v ;;
            Zswapped) Zswapped=$v ;;
            'Active(file)') ActiveFile=$v ;;
            'Inactive(file)') InactiveFile=$v ;;
        esac
    done
    [ "$MemTotal" -gt 0 ] || return 1
    [ "$MemAvailable" -gt 0 ] || MemAvailable=$MemFree

    # The page size: the kernel's page size of this shell's first mapping (no getconf needed).
    # ("KernelPageSize:   4 kB" in the first mapping's block, at the start of the file.)
    local page=4096 size unit
    lines_of lines /proc/self/smaps 4096
    for line in ${lines[@]+"${lines[@]}"}; do
        case "$line" in
            KernelPageSize:*)
                v=${line#KernelPageSize:}
                v=${v#"${v%%[! ]*}"}
                size=${v%% *}
                unit=${v#"$size"}
                unit=${unit#"${unit%%[! ]*}"}
                unit=${unit%% *}
                is_digits "$size" && [ "$unit" = kB ] && [ "$size" -gt 0 ] && page=$(( size * 1024 ))
                break
                ;;
        esac
    done

    # Compressed memory: the zswap pool, plus any zram devices (stored and occupied bytes).
    local stored=$(( Zswapped * 1024 )) occupied=$(( Zswap * 1024 )) f orig used_total
    for f in /sys/block/zram*/mm_stat; do
        [ -r "$f" ] || continue
        read -r orig _ used_total rest < "$f" || continue
        is_digits "$orig" || continue
        is_digits "$used_total" || continue
        stored=$(( stored + orig ))
        occupied=$(( occupied + used_total ))
    done

    # Memory in use is what the system cannot hand out; unused is free memory, never more than
    # what is available, so that used + unused stays within the total.
    local used_kb=$(( MemTotal - MemAvailable )) unused_kb=$MemFree
    [ "$unused_kb" -le "$MemAvailable" ] || unused_kb=$MemAvailable
    local wired_kb=$(( Unevictable + SUnreclaim + KernelStack + PageTables ))
    local swap_kb=$(( SwapTotal - SwapFree ))
    [ "$swap_kb" -ge 0 ] || swap_kb=0

    # Pressure: the share of time tasks stalled on memory over the last 10 seconds; without
    # pressure accounting, the share of memory still available.
    local level=1 some=-1 full=-1 word
    if lines_of lines /proc/pressure/memory; then
        for line in ${lines[@]+"${lines[@]}"}; do
            k=${line%% *}
            rest=${line#"$k"}
            for word in $rest; do
                case "$word" in
                    avg10=*)
                        v=${word#avg10=}
                        v=${v%%.*}
                        is_digits "$v" || v=0
                        [ "$k" = some ] && some=$v
                        [ "$k" = full ] && full=$v
                        ;;
                esac
            done
        done
    fi
    if [ "$some" -ge 0 ]; then
        if [ "$some" -ge 40 ] || [ "$full" -ge 10 ]; then
            level=4
        elif [ "$some" -ge 10 ]; then
            level=2
        fi
    else
        local avail_pct=$(( MemAvailable * 100 / MemTotal ))
        if [ "$avail_pct" -lt 5 ]; then
            level=4
        elif [ "$avail_pct" -lt 15 ]; then
            level=2
        fi
    fi

    # Cumulative counters since boot, in pages (pgpgin counts KiB).
    # ("name value" lines.)
    local pswpin='' pswpout='' pgpgin='' zswpin=''
    lines_of lines /proc/vmstat
    for line in ${lines[@]+"${lines[@]}"}; do
        case "$line" in
            'pswpin '*) digits_to pswpin "${line#* }" || pswpin='' ;;
            'pswpout '*) digits_to pswpout "${line#* }" || pswpout='' ;;
            'pgpgin '*) digits_to pgpgin "${line#* }" || pgpgin='' ;;
            'zswpin '*) digits_to zswpin "${line#* }" || zswpin='' ;;
        esac
    done

    # Processor load from two samples of /proc/stat one second apart.
    local u1 n1 s1 i1 w1 q1 sq1 st1 u2 n2 s2 i2 w2 q2 sq2 st2
    read -r _ u1 n1 s1 i1 w1 q1 sq1 st1 rest < /proc/stat
    wait_one_second
    read -r _ u2 n2 s2 i2 w2 q2 sq2 st2 rest < /proc/stat
    local du=$(( (u2 + n2) - (u1 + n1) )) di=$(( (i2 + w2) - (i1 + w1) ))
    local dt=$(( (u2 + n2 + s2 + i2 + w2 + q2 + sq2 + ${st2:-0}) - (u1 + n1 + s1 + i1 + w1 + q1 + sq1 + ${st1:-0}) ))
    local cpu_line=''
    if [ "$dt" -gt 0 ] && [ "$du" -ge 0 ] && [ "$di" -ge 0 ]; then
        local uh=$(( du * 10000 / dt )) ih=$(( di * 10000 / dt ))
        local sh=$(( 10000 - uh - ih ))
        [ "$sh" -ge 0 ] || sh=0
        printf -v cpu_line 'CPU usage: %d.%02d%% user, %d.%02d%% sys, %d.%02d%% idle' \
            $(( uh / 100 )) $(( uh % 100 )) $(( sh / 100 )) $(( sh % 100 )) $(( ih / 100 )) $(( ih % 100 ))
    fi

    # Machine identity: installed memory from the online memory blocks (the kernel keeps part of
    # it for itself, so MemTotal is smaller), the product name and the processor's name.
    local installed='' blocks=0 bsize
    if [ -r /sys/devices/system/memory/block_size_bytes ]; then
        read -r bsize < /sys/devices/system/memory/block_size_bytes
        # (One file per block, often hundreds: as little work per block as can be. Read through a
        # descriptor of its own, the shell has no standard input to set aside and put back.)
        for f in /sys/devices/system/memory/memory*; do
            read -r -u 9 v 9< "$f/online" || continue
            case "$v" in
                1) blocks=$(( blocks + 1 )) ;;
            esac
        done 2>/dev/null
        case "$bsize" in
            '' | *[!0-9a-fA-F]*) blocks=0 ;;
        esac
        [ "$blocks" -gt 0 ] && installed=$(( blocks * 16#$bsize ))
    fi
    [ -n "$installed" ] && [ "$installed" -ge $(( MemTotal * 1024 )) ] || installed=$(( MemTotal * 1024 ))

    local model='' chip='' part
    if [ -r /sys/class/dmi/id/product_name ]; then
        read -r model < /sys/class/dmi/id/product_name
    elif [ -r /proc/device-tree/model ]; then
        # Its text without the NUL bytes.
        while IFS= read -r -d '' part || [ -n "$part" ]; do
            model=$model$part
        done < /proc/device-tree/model
    fi
    model=${model//[!A-Za-z0-9,._-]/-}
    squeeze_to model "$model" -
    model=${model#-}
    model=${model%-}
    local machine=${HOSTTYPE:-}
    [ -n "$machine" ] || machine=$(uname -m)
    case "$model" in
        '' | To-Be-Filled* | Default-string* | System-Product-Name*) model="Linux-$machine" ;;
    esac
    # The text after the colon of the first "model name", "Hardware" or "cpu model" line: looked
    # for in the first processor's block, and in the whole file only when it is not there.
    local found='' whole
    for whole in '' 1; do
        if [ -n "$whole" ]; then
            lines_of lines /proc/cpuinfo
        elif ! lines_of lines /proc/cpuinfo 4096; then
            break
        fi
        for line in ${lines[@]+"${lines[@]}"}; do
            case "$line" in
                'model name'* | Hardware* | 'cpu model'*)
                    case "$line" in
                        *:*)
                            v=${line#*:}
                            # (read's rule: a lone colon that ends the rest is dropped.)
                            case "$v" in
                                *:*:*) ;;
                                *:) v=${v%:} ;;
                            esac
                            ;;
                        *) v='' ;;
                    esac
                    chip=$v
                    found=1
                    break
                    ;;
            esac
        done
        [ -z "$found" ] || break
    done
    chip=${chip//$'\t'/ }
    squeeze_to chip "$chip" ' '
    chip=${chip# }
    chip=${chip% }
    [ -n "$chip" ] || chip=$machine

    local installed_text swap_text
    gb_text_to installed_text "$installed"
    decimal2_to swap_text "$swap_kb" 1024
    echo "Memory (installed): $installed_text GB"
    echo "Model Identifier: $model"
    echo "Chip: $chip"
    echo "Pressure level: $level"
    [ -n "$cpu_line" ] && echo "$cpu_line"
    echo "PhysMem: $(( used_kb / 1024 ))M used ($(( wired_kb / 1024 ))M wired, $(( occupied / 1048576 ))M compressor), $(( unused_kb / 1024 ))M unused."
    echo "Swap used: ${swap_text}M"
    echo "Page size: $page"
    echo "Anonymous pages: $(( AnonPages * 1024 / page ))"
    echo "Purgeable pages: 0"
    echo "File-backed pages: $(( (ActiveFile + InactiveFile) * 1024 / page ))"
    echo "Compressor stored pages: $(( stored / page ))"
    echo "Compressor occupied pages: $(( occupied / page ))"
    [ -n "$pswpin" ] && echo "Swapins: $pswpin"
    [ -n "$pswpout" ] && echo "Swapouts: $pswpout"
    [ -n "$pgpgin" ] && echo "Pageins: $(( pgpgin * 1024 / page ))"
    [ -n "$zswpin" ] && echo "Decompressions: $zswpin"
    echo "Free memory level: $(( MemAvailable * 100 / MemTotal ))"
    return 0
}

# ---------------------------------------------------------------------------------------------
# macOS: top (processor load and PhysMem), sysctl, vm_stat and ioreg.

macos_reading() {
    local v t

    v=$(sysctl -n hw.memsize 2>/dev/null)
    if is_digits "$v"; then
        gb_text_to t "$v"
        echo "Memory (installed): $t GB"
    fi
    v=$(sysctl -n hw.model 2>/dev/null) && [ -n "$v" ] && echo "Model Identifier: ${v%% *}"
    v=$(sysctl -n machdep.cpu.brand_string 2>/dev/null) && [ -n "$v" ] && echo "Chip: $v"

    local ioreg_out
    ioreg_out=$(ioreg -r -d 1 -w 0 -c IOAccelerator 2>/dev/null)
    v=$(printf '%s\n' "$ioreg_out" | grep -o '"gpu-core-count" *= *[0-9]*' | head -n 1 | grep -o '[0-9]*$')
    [ -n "$v" ] && echo "GPU Cores: $v"

    v=$(sysctl -n kern.memorystatus_vm_pressure_level 2>/dev/null)
    case "$v" in
        1 | 2 | 4) echo "Pressure level: $v" ;;
    esac

    # Two samples one second apart: the first sample's processor load covers the time since boot.
    local top_out
    top_out=$(top -l 2 -n 0 -s 1 2>/dev/null)
    printf '%s\n' "$top_out" | awk '/^CPU usage:/ { c = $0 } /^PhysMem:/ { p = $0 } END { if (c != "") print c; if (p != "") print p }'

    v=$(sysctl -n vm.swapusage 2>/dev/null | sed -n 's/.*used = \([0-9.,]*[GMK]\).*/\1/p')
    [ -n "$v" ] && echo "Swap used: $v"

    vm_stat 2>/dev/null | awk '
        /page size of/ { for (i = 1; i <= NF; i++) if ($i == "of") { print "Page size: " $(i + 1) } }
        function out(label) { v = $NF; sub(/\.$/, "", v); if (v ~ /^[0-9]+$/) print label ": " v }
        /^Anonymous pages:/ { out("Anonymous pages") }
        /^Pages purgeable:/ { out("Purgeable pages") }
        /^File-backed pages:/ { out("File-backed pages") }
        /^Pages stored in compressor:/ { out("Compressor stored pages") }
        /^Pages occupied by compressor:/ { out("Compressor occupied pages") }
        /^Swapins:/ { out("Swapins") }
        /^Swapouts:/ { out("Swapouts") }
        /^Pageins:/ { out("Pageins") }
        /^Decompressions:/ { out("Decompressions") }
    '

    v=$(sysctl -n kern.memorystatus_level 2>/dev/null)
    is_digits "$v" && [ "$v" -le 100 ] && echo "Free memory level: $v"

    v=$(sysctl -n iogpu.wired_limit_mb 2>/dev/null)
    is_digits "$v" && echo "GPU wired limit: $v MB"
    v=$(printf '%s\n' "$ioreg_out" | grep -o '"In use system memory"=[0-9]*' | head -n 1 | grep -o '[0-9]*$')
    [ -n "$v" ] && echo "GPU memory in use: $(( v / 1048576 )) MB"
    v=$(printf '%s\n' "$ioreg_out" | grep -o '"Device Utilization %"=[0-9]*' | head -n 1 | grep -o '[0-9]*$')
    [ -n "$v" ] && echo "Device Utilization: $v%"
    return 0
}

# ---------------------------------------------------------------------------------------------

dir=${SNAPSHOT_DIR:-}
case "$dir" in
    /*) ;;
    *)
        say "SNAPSHOT_DIR is not an absolute path; nothing written"
        exit 0
        ;;
esac
# The data folder is made when a run starts; without it there is no run to add to, and creating
# it here would write outside it.
if [ ! -d "$dir" ]; then
    say "no data folder at $dir; nothing written"
    exit 0
fi

if [ -e "$dir/DONE" ] || [ -L "$dir/DONE" ]; then
    say "run over (DONE); nothing written"
    exit 0
fi
# The run's start: the digits of .started (every other byte left out).
started=''
if [ -f "$dir/.started" ]; then
    line=''
    while IFS= read -r line || [ -n "$line" ]; do
        started=$started$line
        line=''
    done < "$dir/.started" 2>/dev/null
    started=${started//[!0-9]/}
    is_digits "$started" || started=''
fi
if [ -n "$started" ] && [ "$now" -ge $(( started + RUN_DAYS * 86400 )) ]; then
    tmp=$(mktemp "$dir/.DONE.XXXXXX" 2>/dev/null) && chmod 644 "$tmp" && mv -f "$tmp" "$dir/DONE" 2>/dev/null
    [ -n "${tmp:-}" ] && rm -f "$tmp" 2>/dev/null
    say "run over after $RUN_DAYS days; DONE marked, nothing written"
    exit 0
fi

day=${stamp% *}
name="${stamp#* }-report.txt"
daydir="$dir/$day"

cap=${DAILY_CAP:-}
is_digits "$cap" || cap=$DEFAULT_CAP
shopt -s nullglob
existing=("$daydir"/[!.]*-report.txt)
shopt -u nullglob
if [ "${#existing[@]}" -ge "$cap" ]; then
    say "daily cap of $cap readings reached for $day; nothing written"
    exit 0
fi
if [ -e "$daydir/$name" ] || [ -L "$daydir/$name" ]; then
    say "$day/$name already taken; nothing written"
    exit 0
fi

# A hidden file of our own in the data folder, on the file system of the day folder, so that the
# rename into place is atomic (noclobber: never one that is already there).
tmp=''
set -C
for try in 1 2 3 4 5 6 7 8; do
    candidate="$dir/.$day-$name.$$-$RANDOM$RANDOM"
    if { : > "$candidate"; } 2>/dev/null; then
        tmp=$candidate
        break
    fi
done
set +C
if [ -z "$tmp" ]; then
    say "cannot write into $dir; nothing written"
    exit 0
fi
trap 'rm -f "$tmp"' EXIT

{
    echo "Harrowvellin reading $day ${name%-report.txt} ($system)"
    if [ "$system" = Darwin ]; then
        macos_reading
    else
        linux_reading
    fi
} > "$tmp" 2>/dev/null

physmem=''
while IFS= read -r line || [ -n "$line" ]; do
    case "$line" in
        PhysMem:*)
            physmem=1
            break
            ;;
    esac
    line=''
done < "$tmp" 2>/dev/null
if [ -z "$physmem" ]; then
    say "no memory figures available; nothing written"
    exit 0
fi
# The day folder, made with the first reading of the day. Only now: the shell's own work after a
# program it started costs more (its memory is shared with the child until then), and after this
# only the rename is left.
if [ ! -d "$daydir" ] && ! mkdir "$daydir" 2>/dev/null; then
    say "cannot create $day; nothing written"
    exit 0
fi
if mv -f "$tmp" "$daydir/$name" 2>/dev/null; then
    trap - EXIT
    say "wrote $day/$name"
else
    say "cannot rename into $day/$name; nothing written"
fi
exit 0
