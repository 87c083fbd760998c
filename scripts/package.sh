#!/bin/sh
# Installs what is missing and builds the Debian package from this tree, without touching it:
# the sources are copied to build-deb/trawlmark-VERSION/, and dpkg-buildpackage leaves the
# package (build-deb/trawlmark_VERSION_ARCH.deb) and its .buildinfo and .changes beside them.
# Then lintian checks the package; any error fails the build.
# Install it with: apt install ./build-deb/trawlmark_*.deb
set -eu
cd "$(dirname "$0")/.."
scripts/install-deps.sh package

version=$(dpkg-parsechangelog -S Version)
project=$(sed -n 's/^project(Trawlmark VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)
[ "${version%%-*}" = "$project" ] || {
    echo "debian/changelog is at $version but CMakeLists.txt at $project" >&2
    exit 1
}
# The package names of a field of debian/control (alternatives each, versions dropped).
relations() {
    awk -v field="$1:" '
        /^#/ { next }
        /^[^ \t]/ { on = (tolower($1) == tolower(field)); if (on) sub(/^[^:]*:/, "") }
        on' debian/control |
        tr ',|' '\n\n' | sed 's/([^)]*)//; s/\[[^]]*\]//; s/<[^>]*>//; s/[[:space:]]//g' |
        grep -v '^\$\|^$' | sort -u
}
# The packages scripts/install-deps.sh builds with are the ones debian/control names, so that
# a library added to one is not missing from the other: each of the build set is a build or a
# run dependency of the package, and each build dependency is in the build or package set.
build_set=$(scripts/install-deps.sh build --list | sort -u)
tool_set=$(scripts/install-deps.sh package --list | sort -u)
named=$( (relations Build-Depends; relations Depends; relations Recommends) | sort -u)
drift=""
for p in $build_set; do
    [ "$p" = build-essential ] || printf '%s\n' "$named" | grep -qx "$p" ||
        drift="$drift\n  $p (scripts/install-deps.sh build) is not in debian/control"
done
for p in $(relations Build-Depends); do
    [ "$p" = debhelper-compat ] || printf '%s\n' "$tool_set" | grep -qx "$p" ||
        drift="$drift\n  $p (Build-Depends) is not in scripts/install-deps.sh"
done
if [ -n "$drift" ]; then
    printf "debian/control and scripts/install-deps.sh disagree:$drift\n" >&2
    exit 1
fi
# Build-Depends met, as apt-get build-dep would install them.
dpkg-checkbuilddeps

out=build-deb
src=$out/trawlmark-$version
rm -rf "$out"
mkdir -p "$src"
# What git tracks and what it would (not the build folders), or else the whole tree.
if git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard |
        xargs -0 sh -c 'for f; do [ -e "$f" ] && printf "%s\0" "$f"; done' sh |
        tar --null -T - -cf - | tar -xf - -C "$src"
else
    tar --exclude='./build*' --exclude='./obj-*' -cf - . | tar -xf - -C "$src"
fi

(cd "$src" && dpkg-buildpackage -us -uc -b -j"$(nproc)")
rm -rf "$src"

arch=$(dpkg-architecture -qDEB_HOST_ARCH)
deb=$out/trawlmark_${version}_$arch.deb
[ -f "$deb" ] || { echo "no $deb was built" >&2; exit 1; }
# An error or a warning fails the build; debian/trawlmark.lintian-overrides says why each
# override is there.
lintian --fail-on error,warning --display-info "$deb"
echo "built $deb"
