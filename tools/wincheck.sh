#!/usr/bin/env bash
# The Windows compile check. Debian has no Qt for Windows, so nothing here
# builds the Q_OS_WIN branches; instead every source file of src/, app/,
# cli/ and sim/ is compiled syntax-only by the MinGW-w64 cross compiler,
# with Qt's headers, the project's generated headers and libsodium's header
# as the Windows compiler sees them. A typo in a Windows branch fails here,
# not on the first Windows build.
#
# Prints one line per failing file with the compiler's first error and
# "N files checked, M failed"; exits 1 when a file fails. Installs
# g++-mingw-w64-x86-64 (and the build's packages) when missing and
# configures build/ for the generated headers, as tools/run.sh does.
# KORVEL_WINCHECK_JOBS: files compiled at once (2).
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
KORVEL_PACKAGES+=(g++-mingw-w64-x86-64)
korvel_install_packages
korvel_configure >/dev/null

# The POSIX thread model, as the MinGW that Qt's installer brings.
CXX=x86_64-w64-mingw32-g++-posix
command -v "$CXX" >/dev/null || CXX=x86_64-w64-mingw32-g++
QT_HEADERS="$(qtpaths6 --query QT_INSTALL_HEADERS 2>/dev/null || true)"
QT_HEADERS="${QT_HEADERS:-/usr/include/x86_64-linux-gnu/qt6}"
GENERATED="$KORVEL_BUILD/generated"
WORK="$KORVEL_BUILD/wincheck"
JOBS="${KORVEL_WINCHECK_JOBS:-2}"

# The Windows build leaves out the simulator program: it serves a POSIX
# pseudo-terminal (ptyserver.cpp, openpty and termios) and qbxsim_main.cpp
# drives that server and reads its commands through a socket notifier on
# standard input, which Windows has neither of.
EXCLUDED=(sim/ptyserver.cpp sim/qbxsim_main.cpp)

for f in "$GENERATED/common/buildinfo.h" "$GENERATED/update/updatekeys.h" \
    "$GENERATED/update/updateconfig_scrambled.h" /usr/include/sodium.h; do
    [ -f "$f" ] || { echo "wincheck: $f is missing" >&2; exit 2; }
done

rm -rf "$WORK"
mkdir -p "$WORK/include" "$WORK/logs"
# libsodium's header in a folder of its own: -I/usr/include would put
# glibc's headers before MinGW's.
cp -r /usr/include/sodium.h /usr/include/sodium "$WORK/include/"

# What Qt's CMake files give a MinGW build (Qt6::Platform and the modules),
# the project's include folders, then Qt's; in a response file for xargs.
{
    printf '"%s"\n' -std=c++17 -fsyntax-only -fdiagnostics-color=never \
        -DUNICODE -D_UNICODE -DWIN32 -D_WIN32 -DWIN64 -D_WIN64 -DMINGW_HAS_SECURE_API=1 \
        -DQT_NO_DEBUG -DQT_CORE_LIB -DQT_GUI_LIB -DQT_WIDGETS_LIB -DQT_NETWORK_LIB \
        -DQT_SERIALPORT_LIB -DQT_PRINTSUPPORT_LIB \
        -I"$KORVEL_ROOT/src" -I"$KORVEL_ROOT" -I"$GENERATED" -I"$WORK/include" -I"$QT_HEADERS"
    for module in QtCore QtGui QtWidgets QtNetwork QtSerialPort QtPrintSupport; do
        [ -d "$QT_HEADERS/$module" ] || { echo "wincheck: $QT_HEADERS/$module is missing" >&2; exit 2; }
        printf '"%s"\n' "-I$QT_HEADERS/$module"
    done
} >"$WORK/flags"

cd "$KORVEL_ROOT"
files=()
while IFS= read -r f; do
    skip=0
    for x in "${EXCLUDED[@]}"; do [ "$f" = "$x" ] && skip=1; done
    [ "$skip" -eq 0 ] && files+=("$f")
done < <(find src app cli sim -name '*.cpp' | LC_ALL=C sort)

echo "wincheck: $CXX -fsyntax-only on ${#files[@]} files"
# One log per file, kept only when the compile fails.
export CXX WORK
printf '%s\n' "${files[@]}" | LC_ALL=C xargs -P "$JOBS" -I{} sh -c '
    log="$WORK/logs/$(echo "$1" | tr / _).log"
    "$CXX" @"$WORK/flags" "$1" >"$log" 2>&1 && rm -f "$log"
    exit 0' sh {}

failed=0
for f in "${files[@]}"; do
    log="$WORK/logs/$(echo "$f" | tr / _).log"
    [ -f "$log" ] || continue
    failed=$((failed + 1))
    first="$(grep -m1 -E '(fatal )?error:' "$log" || head -n1 "$log")"
    echo "FAILED $f: $first"
done
echo "${#files[@]} files checked, $failed failed"
[ "$failed" -eq 0 ]
