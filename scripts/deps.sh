#!/usr/bin/env bash
# Installs the Debian packages a build needs, when they are missing.
#   scripts/deps.sh build   compilers, libraries and tools to build the program
#   scripts/deps.sh test    the above, plus what the tests start (display, D-Bus, keyring, ...)
#   scripts/deps.sh fuzz    the build packages, plus clang and its libFuzzer and sanitizer
#                           runtimes for scripts/fuzz.sh
#   scripts/deps.sh bench   the test packages, plus the tray host the program's figures start
#                           and the peer program they are measured beside (CopyQ)
#   scripts/deps.sh run     the build packages, plus the desktop tools scripts/run.sh registers
#                           the vellomira: links with
set -euo pipefail

build_packages=(
    cmake ninja-build g++ lld pkg-config git
    qt6-base-dev qt6-base-dev-tools libqt6dbus6 qt6-svg-dev qt6-translations-l10n
    libssl-dev rapidjson-dev libplist-dev libicu-dev
    libsecret-1-dev libcurl4-openssl-dev
    libxcb1-dev libxcb-xfixes0-dev libxcb-xkb-dev libxcb-xtest0-dev libxcb-xinput-dev
    libxcb-res0-dev
    libxkbcommon-dev libxkbcommon-x11-dev
    libglib2.0-dev libcanberra-dev libpulse-dev
    libgtest-dev libgmock-dev libbenchmark-dev
)
test_packages=(
    clang-format
    xvfb xauth x11-utils x11-xkb-utils x11-xserver-utils
    dbus dbus-x11
    gnome-keyring libsecret-tools
    openbox xclip xdotool python3 tk
    pcmanfm thunar caja
    xterm lxterminal
    pulseaudio pulseaudio-utils
    at-spi2-core python3-pyatspi libatk-adaptor libgail-common
    bash-builtins jq
    desktop-file-utils xdg-utils
)
fuzz_packages=(
    clang libclang-rt-dev
)
bench_packages=(
    trayer copyq
)
# A fresh Debian has neither: without them the desktop never learns the vellomira: scheme.
run_packages=(
    xdg-utils desktop-file-utils
)

wanted=("${build_packages[@]}")
case "${1:-build}" in
test) wanted+=("${test_packages[@]}") ;;
fuzz) wanted+=("${fuzz_packages[@]}") ;;
bench) wanted+=("${test_packages[@]}" "${bench_packages[@]}") ;;
run) wanted+=("${run_packages[@]}") ;;
esac

missing=()
for package in "${wanted[@]}"; do
    if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed'; then
        missing+=("$package")
    fi
done

# Another apt may hold the package lists or the package database: on a fresh machine the
# unattended upgrades do, for minutes. It is waited for, for this long, and said.
lock_wait=1800

# apt-get waits for the package database itself when asked to, and says so; its update gives up
# at once when another apt holds the package lists, so that wait is made here.
update_lists() {
    local deadline=$((SECONDS + lock_wait)) said=false errors status
    while true; do
        status=0
        # Its errors, in English to tell the lock's, still shown as apt-get wrote them.
        errors=$("${sudo[@]}" env LC_ALL=C apt-get update -q 2>&1 >&3) || status=$?
        if ((status == 0)); then
            [[ -z $errors ]] || echo "$errors" >&2
            return 0
        fi
        if [[ $errors != *"Could not get lock"* ]] || ((SECONDS >= deadline)); then
            echo "$errors" >&2
            return "$status"
        fi
        if ! $said; then
            echo "Waiting for another package manager to finish (it holds the package lists;" \
                "unattended upgrades do on a fresh machine)..."
            said=true
        fi
        sleep 5
    done
} 3>&1

if ((${#missing[@]} > 0)); then
    echo "Installing: ${missing[*]}"
    sudo=()
    if [[ $(id -u) -ne 0 ]]; then
        sudo=(sudo)
    fi
    export DEBIAN_FRONTEND=noninteractive
    update_lists
    "${sudo[@]}" apt-get install -y -q --no-install-recommends \
        -o DPkg::Lock::Timeout="$lock_wait" "${missing[@]}"
fi
