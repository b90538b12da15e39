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

# The folder a Windows libraries prefix was built in, as the CMake files Qt
# installs into it record it (the toolchain file and the prefix both sit in
# that folder): what its DLLs name when the compilers were not told to write
# paths relative to it. Nothing when the prefix records neither.
deps_build_folder() {
    local record
    record="$(sed -nE 's/^set\(__qt_initially_configured_toolchain_file "(.*)"\)$/\1/p' \
        "$1/lib/cmake/Qt6/qt.toolchain.cmake" 2>/dev/null | head -n 1)"
    [ -n "$record" ] || record="$(sed -nE 's/^ *set\(qtbi_orig_prefix "(.*)"\)$/\1/p' \
        "$1/lib/cmake/Qt6BuildInternals/QtBuildInternalsExtra.cmake" 2>/dev/null | head -n 1)"
    [ -n "$record" ] && dirname "$record"
    return 0
}

# dlls_naming PREFIX FOLDER: the DLLs of a Windows libraries prefix (those
# that may be shipped) that name FOLDER, one a line.
dlls_naming() {
    grep -rlaF -e "$2" "$1/bin" "$1/plugins" --include='*.dll' 2>/dev/null || true
}
