#!/usr/bin/env bash
# Builds the Debian package build/korvel_<version>_amd64.deb from a packaged
# build (the GUI as /usr/bin/korvel, settings under ~/.config/Korvel, no
# self-update) and checks it with lintian, desktop-file-validate and
# appstreamcli. Installs what it needs through apt-get.
source "$(dirname "${BASH_SOURCE[0]}")/setup.sh"
KORVEL_PACKAGES+=(dpkg-dev file help2man gzip lintian desktop-file-utils appstream)
korvel_install_packages

PACKAGE_BUILD="$KORVEL_ROOT/build/package"
KORVEL_BUILD="$PACKAGE_BUILD" korvel_build -DKORVEL_PACKAGED=ON -DKORVEL_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr
rm -f "$PACKAGE_BUILD"/korvel_*.deb
(cd "$PACKAGE_BUILD" && cpack -G DEB)
deb="$(ls "$PACKAGE_BUILD"/korvel_*_amd64.deb)"
cp "$deb" "$KORVEL_ROOT/build/"
deb="$KORVEL_ROOT/build/$(basename "$deb")"

echo "Checking $deb"
# lintian warns when run as root, which CI is; errors still fail the check.
lintian --fail-on error "$deb"
desktop-file-validate "$KORVEL_ROOT/data/org.korvel.Korvel.desktop"
appstreamcli validate --no-net "$PACKAGE_BUILD/data/org.korvel.Korvel.metainfo.xml"
echo "Package: $deb"
