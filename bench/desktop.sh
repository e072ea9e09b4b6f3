# The desktop of the benchmarks that run the configurator (sourced, not run):
# a sandbox whose home holds the port folder (COM3 to COM16 reserved by links to
# nothing), the configurator started in a mount namespace of its own where
# /sys/class/tty is empty, so the machine's serial devices are never touched, and
# xdotool steps that drive it like an operator. Needs $build (the folder of the
# programs); sets $work, $home, $ports, $pids, $app, $window_id.

work=$(mktemp -d)
home=$work/home
ports=$home/.config/zet-configurator/ports
mkdir -p "$ports" "$work/no-devices"
for n in $(seq 3 16); do ln -s "$work/absent-device" "$ports/COM$n"; done

pids=()
cleanup() {
    for pid in "${pids[@]}"; do kill -TERM "$pid" 2>/dev/null || true; done
    for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
    rm -rf "$work"
}
trap cleanup EXIT

window_id=""
find_window() { # title
    local id
    for _ in $(seq 300); do
        for id in $(xdotool search --onlyvisible --pid "$app" 2>/dev/null); do
            if [ "$(xdotool getwindowname "$id" 2>/dev/null)" = "$1" ]; then window_id=$id; return 0; fi
        done
        sleep 0.1
    done
    echo "window \"$1\" did not appear" >&2
    return 1
}

# Clicks a point of the content area (page coordinates start 80 px right of it).
origin_x=0 origin_y=0
click_at() { xdotool mousemove $((origin_x + $1)) $((origin_y + $2)) click 1; sleep 0.3; }
show_page() { click_at 40 $((15 + 30 * $1)); sleep 1; } # 0: Control, 1: Logbook, 2: link page, 3: charts
show_live_chart() { click_at $((80 + 154)) 16; sleep 1; } # the charts page's "Текущие массы"
# Chooses COM n in the Control page's port box: the box takes the focus, then each
# arrow key moves the choice by one number.
chosen=0
choose_port() {
    click_at $((80 + 566)) 26
    xdotool key Escape; sleep 0.2
    while [ "$chosen" -lt "$1" ]; do xdotool key Down; chosen=$((chosen + 1)); sleep 0.2; done
    while [ "$chosen" -gt "$1" ]; do xdotool key Up; chosen=$((chosen - 1)); sleep 0.2; done
    sleep 1
}
holds_device() { # does the configurator hold this device open?
    local device
    device=$(readlink -f "$1")
    for fd in /proc/"$app"/fd/*; do [ "$(readlink -f "$fd" 2>/dev/null)" = "$device" ] && return 0; done
    return 1
}
wait_for_device() {
    for _ in $(seq 100); do holds_device "$1" && return 0; sleep 0.1; done
    echo "the configurator did not open $1" >&2
    return 1
}

# start_configurator [NAME=VALUE ...]: starts the configurator with these variables
# in its environment, answers the access prompt with Escape (normal mode) and
# waits for its main window.
start_configurator() {
    # The settings folder (and its port folder) is found under $HOME; the namespace
    # hides the machine's serial devices, so no number ever leads to one of them.
    (cd "$work" && unset XDG_CONFIG_HOME && export HOME="$home" && exec unshare --user --map-root-user --mount sh -c \
        'mount --bind "$1" /sys/class/tty && shift && exec env "$@"' \
        sh "$work/no-devices" "$@" "$build/zet-configurator" >"$work/stdout" 2>"$work/stderr") &
    app=$!
    pids+=("$app")

    find_window "$(printf 'Вход в конфигуратор ЗЕТ.')"
    if ! grep -q " /sys/class/tty " /proc/"$app"/mountinfo; then
        echo "the configurator does not run in a port namespace of its own" >&2
        exit 1
    fi
    sleep 0.5
    xdotool key Escape # no access code: normal mode
    find_window "$(printf 'Конфигуратор ЗЕТ v0.9 2021-03-22')"
    eval "$(xdotool getwindowgeometry --shell "$window_id")"
    origin_x=$((X + 1)) origin_y=$((Y + 27)) # inside the one-pixel border and the 26-pixel title bar
    sleep 3
}
