# Shared by the two entry scripts: installs missing Debian packages and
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

# kel_ctest_as_user <folder> <test regex>: when the script runs as root, runs
# the matching tests of a built folder again as an unprivileged user (uid
# 65534), for what holds only without root's privileges (file modes, limits).
kel_ctest_as_user() {
    local dir="$KEL_ROOT/$1"
    [ "$(id -u)" -eq 0 ] || return 0
    local user=(setpriv --reuid=65534 --regid=65534 --clear-groups env HOME=/tmp TMPDIR=/tmp)
    if ! "${user[@]}" test -r "$dir/CTestTestfile.cmake"; then
        echo "=== $1 as uid 65534: skipped, the user cannot read $dir"
        return 0
    fi
    echo "=== $1 as uid 65534: $2"
    # ctest keeps its log in the build folder.
    mkdir -p "$dir/Testing/Temporary"
    chmod 0777 "$dir/Testing/Temporary"
    (cd "$dir" && "${user[@]}" ctest --output-on-failure -j "$KEL_JOBS" --timeout 600 -R "$2")
}

# kel_configure <folder> <cmake options...>
kel_configure() {
    local dir="$1"
    shift
    cmake -S "$KEL_ROOT" -B "$KEL_ROOT/$dir" -G Ninja "$@" >/dev/null
}
