# Shared by scripts/run, scripts/test and scripts/bench: installs what is
# missing from Debian's or Ubuntu's packages.
set -euo pipefail

ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

BUILD_PACKAGES=(cmake ninja-build g++ pkg-config qt6-base-dev libgl-dev libsodium-dev libzip-dev fonts-wqy-microhei)
TEST_PACKAGES=(libgtest-dev googletest g++-mingw-w64-x86-64-posix wine wine64 xvfb xauth xdotool imagemagick python3 xz-utils)

# The tool's version, from project() in CMakeLists.txt: the one place it is written.
quorvane_version() {
    local version
    version="$(sed -nE 's/^project\(Quorvane VERSION ([0-9]+\.[0-9]+\.[0-9]+).*/\1/p' "$ROOT/CMakeLists.txt")"
    [ -n "$version" ] || { echo "No version in project() of $ROOT/CMakeLists.txt" >&2; return 1; }
    echo "$version"
}

as_root() {
    if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

# install_missing PACKAGE...: installs only the packages that are not there yet.
install_missing() {
    local missing=()
    for package in "$@"; do
        if ! dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed"; then
            missing+=("$package")
        fi
    done
    if [ "${#missing[@]}" -gt 0 ]; then
        echo "Installing: ${missing[*]}"
        as_root apt-get update -qq
        as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
    fi
}
