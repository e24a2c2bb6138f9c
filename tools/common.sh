# Shared by the entry scripts: installs missing Debian packages and
# configures a build folder.
set -euo pipefail

KEL_ROOT="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
KEL_JOBS="${KEL_JOBS:-$(nproc)}"

kel_install_packages() {
    local missing=()
    for package in "$@"; do
        dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    echo "Installing: ${missing[*]}"
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# What building the library needs.
KEL_BUILD_PACKAGES=(build-essential cmake ninja-build pkg-config zlib1g-dev libfreetype-dev libfontconfig-dev libvorbis-dev libogg-dev libopenal-dev)
# What the tests and benchmarks add: the test frameworks and the independent
# oracles and peers they compare against.
KEL_TEST_PACKAGES=(googletest libgtest-dev libgmock-dev libbenchmark-dev libglm-dev libssl-dev binutils locales libstb-dev libsquish-dev)
# A known face for the glyph rasteriser's tests.
KEL_TEST_PACKAGES+=(fonts-dejavu-core)
# Peers of the maths benchmarks and tests.
KEL_TEST_PACKAGES+=(libfftw3-dev libstb-dev)
# Makes the Ogg Vorbis fixtures again (tests/System/Sound/fixtures/make.sh).
KEL_TEST_PACKAGES+=(vorbis-tools)
# Make the image fixtures again and read back what the writers write
# (tests/System/Graphics/imageFiles/makeTgaPcxIco.py, and with libsquish
# make_bmp_dds.py); the image tests compare against their decodes.
KEL_TEST_PACKAGES+=(imagemagick netpbm python3-pil)

# The Windows builds: the cross compilers, Wine, the cross zlib, and what
# builds libogg and libvorbis from Debian's source packages (tools/run-windows-tests).
KEL_WINDOWS_PACKAGES=(cmake ninja-build libz-mingw-w64-dev dpkg-dev googletest fonts-dejavu-core)
KEL_WINDOWS_X86_64_PACKAGES=(g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix wine64)
# wine32 is Debian's i386 package: the machine needs that architecture first.
KEL_WINDOWS_I686_PACKAGES=(g++-mingw-w64-i686-posix gcc-mingw-w64-i686-posix wine32:i386)

# kel_add_architecture <Debian architecture>: lets apt install that
# architecture's packages; the next install updates the lists.
kel_add_architecture() {
    dpkg --print-foreign-architectures | grep -qx "$1" && return 0
    local sudo=""
    [ "$(id -u)" -ne 0 ] && sudo="sudo"
    $sudo dpkg --add-architecture "$1"
}

# kel_run_as_user <build folder> <gtest filter> <test program...>: when the
# script runs as root, runs the tests of those programs that the filter names
# again as an ordinary user (uid 65534), for what root's privileges hide (file
# modes, priorities that never come back). The programs run from a copy, so the
# build folder's own permissions do not matter.
kel_run_as_user() {
    [ "$(id -u)" -eq 0 ] || return 0
    local bin="$KEL_ROOT/$1/bin" filter="$2"
    echo "=== $1 as uid 65534: $filter"
    shift 2
    local copy failed=0
    copy="$(mktemp -d)"
    # Versioned names too: the programs ask for libkelSystem.so.1 and the like.
    cp -P "$bin/"*.so* "$copy/"
    for test in "$@"; do cp "$bin/$test" "$copy/"; done
    chmod -R a+rX "$copy"
    for test in "$@"; do
        (cd /tmp && setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp \
            "$copy/$test" --gtest_filter="$filter" --gtest_brief=1) || failed=1
    done
    rm -rf "$copy"
    return "$failed"
}

# kel_configure <folder> <cmake options...>
kel_configure() {
    local dir="$1"
    shift
    cmake -S "$KEL_ROOT" -B "$KEL_ROOT/$dir" -G Ninja "$@" >/dev/null
}
