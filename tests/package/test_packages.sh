#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The three packages as a user meets them, after `cmake --workflow --preset
# package` (which runs the windows workflow first):
#
#   tests/package/test_packages.sh [PACKAGE_DIR [WINDOWS_BUILD]]
#
# (build/package and build/windows by default). It checks the .deb (its
# control fields, its files, the pages compressed as Debian does it, lintian
# with no error or warning), installs it with apt-get, runs `varnoka-help`
# from PATH on a pipe, finds the manual page with `man -w`, removes the
# package and checks that none of its files is left; then that the tarball
# holds the .deb's tree, file for file; and that the zip holds the .exe the
# windows workflow tested, byte for byte, which then runs under Wine.
#
# It installs and removes a package, so it needs root (or sudo without a
# password). Without root, or without a tool it needs, it says why and exits
# 77 (skipped), or 1 under VARNOKA_REQUIRE_ALL_TESTS=1, as .ci/run sets it.
# It refuses to run where varnoka-help is installed already.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
package_dir=$(cd "${1:-$root/build/package}" && pwd)
windows_build=$(cd "${2:-$root/build/windows}" && pwd)
menu_title="Select from the following subjects:"

say() { echo "test_packages: $*"; }
fail() {
  echo "test_packages: FAILED: $*" >&2
  exit 1
}
skip() {
  echo "test_packages: $*" >&2
  if [[ ${VARNOKA_REQUIRE_ALL_TESTS-} == 1 ]]; then
    echo "test_packages: VARNOKA_REQUIRE_ALL_TESTS=1: a test that cannot run fails" >&2
    exit 1
  fi
  exit 77
}

# Root for apt-get, or sudo that asks no password.
if ((EUID == 0)); then
  as_root=()
elif command -v sudo >/dev/null && sudo -n true 2>/dev/null; then
  as_root=(sudo -n)
else
  skip "installing the package needs root, or sudo without a password"
fi

for tool in apt-get:apt dpkg-deb:dpkg dpkg-shlibdeps:dpkg-dev lintian:lintian man:man-db \
            unzip:unzip gzip:gzip wine:wine cmp:diffutils readelf:binutils; do
  if ! command -v "${tool%%:*}" >/dev/null; then
    skip "${tool%%:*} not found (Debian package ${tool#*:})"
  fi
done

work=$(mktemp -d)
installed_here=0
cleanup() {
  if ((installed_here)) && dpkg-query -W -f='${db:Status-Status}' varnoka-help 2>/dev/null | grep -qx installed; then
    echo "test_packages: removing the package this run installed" >&2
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get remove -y varnoka-help >/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The one version: project(VERSION), as the package build's cache has it.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$package_dir/CMakeCache.txt")
[[ -n $version ]] || fail "no CMAKE_PROJECT_VERSION in $package_dir/CMakeCache.txt"
say "version $version"

one_file() {
  local matches=("$@")
  if ((${#matches[@]} != 1)) || [[ ! -f ${matches[0]} ]]; then
    fail "want one file, found: ${matches[*]}"
  fi
  echo "${matches[0]}"
}
shopt -s nullglob
deb=$(one_file "$package_dir"/varnoka-help_"$version"-*_*.deb)
tarball=$(one_file "$package_dir"/varnoka-help-"$version"-linux-*.tar.gz)
zip=$(one_file "$package_dir"/varnoka-help-"$version"-windows-x86_64.zip)
shopt -u nullglob
say "$deb, $tarball, $zip"

# --- The .deb: control fields -------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[[ $(field Package) == varnoka-help ]] || fail "Package: $(field Package)"
deb_version=$(field Version)
[[ $deb_version == "$version"-* ]] || fail "Version $deb_version is not $version-<revision>"
[[ $(field Architecture) == "$(dpkg --print-architecture)" ]] || fail "Architecture: $(field Architecture)"
[[ $(field Section) =~ ^(utils|misc)$ ]] || fail "Section: $(field Section)"
[[ $(field Priority) == optional ]] || fail "Priority: $(field Priority)"
[[ -n $(field Maintainer) ]] || fail "no Maintainer"
description=$(field Description)
[[ $(head -n 1 <<<"$description") == "full-screen help viewer"* ]] || fail "Description: $description"
(($(wc -l <<<"$description") > 2)) || fail "no long description: $description"

mkdir "$work/deb" "$work/tgz" "$work/zip"
dpkg-deb -x "$deb" "$work/deb"

# Depends is what dpkg-shlibdeps finds in the program: nothing for the
# static build, libc6 for -DVARNOKA_STATIC=OFF.
mkdir -p "$work/shlibdeps/debian"
printf 'Source: varnoka-help\n\nPackage: varnoka-help\nArchitecture: any\n' >"$work/shlibdeps/debian/control"
found=$(cd "$work/shlibdeps" && dpkg-shlibdeps -O -e "$work/deb/usr/bin/varnoka-help" 2>/dev/null |
        sed -n 's/^shlibs:Depends=//p')
[[ $(field Depends) == "$found" ]] || fail "Depends: '$(field Depends)'; dpkg-shlibdeps finds '$found'"
say "Depends: '${found}' as dpkg-shlibdeps finds"

# --- The .deb: its files ------------------------------------------------
doc=usr/share/doc/varnoka-help
files=$(cd "$work/deb" && find . -type f -printf '%P\n' | sort)
want=$(printf '%s\n' usr/bin/varnoka-help "$doc/changelog.Debian.gz" "$doc/copyright" \
         usr/share/lintian/overrides/varnoka-help usr/share/man/man1/varnoka-help.1.gz | sort)
[[ $files == "$want" ]] || fail "the .deb's files:
$files
want:
$want"
[[ -z $(cd "$work/deb" && find . ! -type f ! -type d) ]] || fail "the .deb holds something neither a file nor a directory"
[[ -z $(cd "$work/deb" && find . -type d ! -perm 0755) ]] || fail "a directory not 0755"
[[ $(stat -c %a "$work/deb/usr/bin/varnoka-help") == 755 ]] || fail "the program is not 0755"
[[ -z $(cd "$work/deb" && find . -type f ! -path ./usr/bin/varnoka-help ! -perm 0644) ]] || fail "a file not 0644"
dpkg-deb -c "$deb" | awk '$2 != "root/root" { bad = 1; print } END { exit bad }' || fail "a file not owned by root"

# gzip -9n: no name, no time (the header's flags and MTIME zero), the
# highest compression (XFL 2), and the page itself inside.
gzip_as_debian() {
  local header
  header=$(od -An -tx1 -N10 "$1" | tr -d ' \n')
  [[ $header == 1f8b08000000000002* ]] || fail "$1 is not gzip -9n (header $header)"
  gzip -t "$1" || fail "$1 is not a whole gzip file"
}
gzip_as_debian "$work/deb/usr/share/man/man1/varnoka-help.1.gz"
gzip_as_debian "$work/deb/$doc/changelog.Debian.gz"
gzip -dc "$work/deb/usr/share/man/man1/varnoka-help.1.gz" | cmp - "$root/varnoka-help.1" ||
  fail "the packaged manual page is not varnoka-help.1"
gzip -dc "$work/deb/$doc/changelog.Debian.gz" | cmp - "$root/packaging/changelog" ||
  fail "the packaged changelog is not packaging/changelog"
gzip -dc "$work/deb/$doc/changelog.Debian.gz" | head -n 1 | grep -q "^varnoka-help ($deb_version) " ||
  fail "the changelog's first entry is not for $deb_version"
head -n 1 "$work/deb/$doc/copyright" |
  grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "the copyright file is not in the machine-readable format"
cmp "$work/deb/$doc/copyright" "$root/packaging/copyright" || fail "the packaged copyright is not packaging/copyright"
grep -qx 'License: Expat' "$work/deb/$doc/copyright" || fail "the copyright file does not grant the MIT (Expat) licence"
# Stripped: no symbol table and no debug information in the program.
sections=$(LC_ALL=C readelf -SW "$work/deb/usr/bin/varnoka-help") || fail "readelf cannot read the packaged program"
if grep -E '\.(symtab|debug_[a-z]+|comment)( |$)' <<<"$sections"; then
  fail "the packaged program is not stripped"
fi
grep -q "^\.TH VARNOKA\\\\-HELP 1 [^ ]* \"varnoka\\\\-help $version\"" "$root/varnoka-help.1" ||
  fail "the manual page's .TH line does not name version $version"
"$work/deb/usr/bin/varnoka-help" </dev/null >/dev/null || fail "the packaged program does not start"

# lintian with its defaults: no error and no warning (overrides give their reason).
say "lintian $deb"
lintian --fail-on error,warning "$deb" || fail "lintian"

# --- The tarball: the .deb's tree ---------------------------------------
tar -xzf "$tarball" -C "$work/tgz"
tree() { (cd "$1" && find . -mindepth 1 -printf '%P %y %m\n' | sort); }
[[ $(tree "$work/deb") == "$(tree "$work/tgz")" ]] ||
  fail "the tarball's tree is not the .deb's: $(diff <(tree "$work/deb") <(tree "$work/tgz"))"
diff -r "$work/deb" "$work/tgz" || fail "the tarball's files differ from the .deb's"
if tar -tzf "$tarball" | grep -v '^usr/'; then
  fail "the tarball has entries outside usr/"
fi
say "the tarball holds the .deb's tree"

# --- Install, use, remove -----------------------------------------------
if dpkg-query -W -f='${db:Status-Status}' varnoka-help 2>/dev/null | grep -qvx not-installed; then
  fail "varnoka-help is installed (or half-installed) already: apt-get purge varnoka-help first"
fi
while read -r path; do
  if [[ -e /$path || -L /$path ]]; then
    fail "/$path exists before the package is installed"
  fi
done < <(cd "$work/deb" && find . -type f -printf '%P\n')
hash -r
if command -v varnoka-help >/dev/null; then
  fail "a varnoka-help is on PATH before the package is installed: $(command -v varnoka-help)"
fi

say "apt-get install -y $deb"
installed_here=1
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q install -y "$deb" </dev/null
[[ $(dpkg-query -W -f='${db:Status-Status} ${Version}' varnoka-help) == "installed $deb_version" ]] ||
  fail "dpkg does not list varnoka-help $deb_version as installed"

hash -r
[[ $(command -v varnoka-help) == /usr/bin/varnoka-help ]] ||
  fail "varnoka-help on PATH is '$(command -v varnoka-help || true)', not /usr/bin/varnoka-help"
status=0
output=$(printf 'q\n' | varnoka-help 2>"$work/stderr") || status=$?
((status == 0)) || fail "printf 'q\\n' | varnoka-help: status $status; $(cat "$work/stderr")"
grep -qF "$menu_title" <<<"$output" || fail "no menu from varnoka-help on a pipe: $output"
[[ $output != *$'\e'* ]] || fail "varnoka-help on a pipe wrote control sequences"
say "varnoka-help on a pipe prints the menu"

page=$(env -u MANPATH man -w varnoka-help) || fail "man -w varnoka-help finds no page"
[[ $page == /usr/share/man/man1/varnoka-help.1.gz ]] || fail "man -w varnoka-help: $page"
say "man -w varnoka-help: $page"

dpkg -L varnoka-help >"$work/installed"
grep -qx /usr/bin/varnoka-help "$work/installed" || fail "dpkg -L does not list /usr/bin/varnoka-help"

say "apt-get remove -y varnoka-help"
"${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get -q remove -y varnoka-help </dev/null
installed_here=0
left=0
while read -r path; do
  [[ -e $path || -L $path ]] || continue
  if [[ $path == /. ]]; then
    continue # dpkg -L lists the root directory as "/."
  fi
  if [[ -d $path && ! -L $path ]] && dpkg-query -S "$path" >/dev/null 2>&1; then
    continue # a directory another package owns
  fi
  echo "test_packages: left behind: $path" >&2
  left=1
done <"$work/installed"
((left == 0)) || fail "apt-get remove left files of the package behind"
state=$(dpkg-query -W -f='${db:Status-Status}' varnoka-help 2>/dev/null || true)
[[ -z $state || $state == not-installed ]] || fail "after apt-get remove, dpkg says varnoka-help is $state"
hash -r
if command -v varnoka-help >/dev/null; then
  fail "varnoka-help is still on PATH after removal"
fi
say "removed: nothing of the package is left ($(wc -l <"$work/installed") paths checked)"

# --- The zip: the tested .exe and its read-me ---------------------------
folder=varnoka-help-$version-windows-x86_64
entries=$(unzip -Z1 "$zip" | grep -v '/$' | sort)
[[ $entries == "$(printf '%s\n' "$folder/LICENSE.txt" "$folder/README.txt" "$folder/varnoka-help.exe")" ]] ||
  fail "the zip holds: $entries"
unzip -q "$zip" -d "$work/zip"
cmp "$work/zip/$folder/varnoka-help.exe" "$windows_build/varnoka-help.exe" ||
  fail "the zip's .exe is not $windows_build/varnoka-help.exe"
crlf_only() {
  local lines
  lines=$(tr -cd '\n' <"$1" | wc -c)
  if ((lines == 0)) || [[ $(tail -c 2 "$1" | od -An -c | tr -d ' ') != '\r\n' ]]; then
    fail "$(basename "$1") does not end with CRLF"
  fi
  [[ $(tr -cd '\r' <"$1" | wc -c) == "$lines" && -z $(grep -v $'\r$' "$1" || true) ]] ||
    fail "$(basename "$1") has a line end that is not CRLF"
}
readme=$work/zip/$folder/README.txt
crlf_only "$readme"
crlf_only "$work/zip/$folder/LICENSE.txt"
tr -d '\r' <"$work/zip/$folder/LICENSE.txt" | cmp - "$root/LICENSE" || fail "the zip's LICENSE.txt is not LICENSE"
grep -q 'MIT' "$readme" || fail "README.txt does not name the licence"
head -n 1 "$readme" | grep -q "^varnoka-help $version for Windows"$'\r$' || fail "README.txt does not name version $version"
grep -q '^ *varnoka-help'$'\r$' "$readme" || fail "README.txt does not say how to run varnoka-help"

status=0
output=$(printf 'q\n' | WINEPREFIX=${WINEPREFIX:-$windows_build/wine-prefix} \
           "$root/cmake/wine-run" "$work/zip/$folder/varnoka-help.exe" 2>"$work/stderr") || status=$?
((status == 0)) || fail "the zip's .exe under Wine: status $status; $(cat "$work/stderr")"
grep -qF "$menu_title" <<<"$output" || fail "no menu from the zip's .exe under Wine: $output"
[[ $output != *$'\e'* ]] || fail "the zip's .exe on a pipe wrote control sequences"
say "the zip's .exe is the tested one and prints the menu under Wine"

say "passed"
