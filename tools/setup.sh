# Shared by run.sh and test.sh: installs what the build needs, configures
# and builds. Sourced, not run.
set -euo pipefail

KORVEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KORVEL_BUILD="${KORVEL_BUILD:-$KORVEL_ROOT/build}"
KORVEL_PACKAGES=(cmake ninja-build g++ qt6-base-dev qt6-serialport-dev qt6-qpa-plugins libgl-dev
    ca-certificates openssl pkg-config libsodium-dev minisign)

# A dpkg run cut off halfway (a machine switched off during an upgrade)
# makes every later apt-get refuse to work until it is finished.
korvel_finish_dpkg() {
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    if [ -n "$(ls -A /var/lib/dpkg/updates 2>/dev/null)" ]; then
        echo "Finishing an interrupted dpkg run first"
        DEBIAN_FRONTEND=noninteractive $sudo dpkg --configure -a </dev/null
    fi
}

korvel_install_packages() {
    local missing=()
    for p in "${KORVEL_PACKAGES[@]}"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing: ${missing[*]}"
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    korvel_finish_dpkg
    $sudo apt-get update -qq
    DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null
}

# The "linux" preset of CMakePresets.json, in $KORVEL_BUILD; arguments go
# to cmake's configure step.
korvel_configure() {
    (cd "$KORVEL_ROOT" && cmake --preset linux -B "$KORVEL_BUILD" "$@")
}

korvel_build() {
    korvel_configure "$@"
    cmake --build "$KORVEL_BUILD" --parallel "$(nproc)"
}
