#!/usr/bin/env bash
# The folder `cmake --install` lays out on Linux: the programs with template.wrt beside them,
# the desktop entry, and the licence, the changes and the word on third-party software under
# share/doc/nuberan-writer, of this version.
# Usage: install_layout.sh BUILD-DIR VERSION
set -euo pipefail
build=$1 version=$2
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null
status=0
for file in bin/nuberan-writer bin/nuberan-cli bin/template.wrt \
    share/applications/nuberan-writer.desktop share/icons/hicolor/256x256/apps/nuberan-writer.png \
    share/doc/nuberan-writer/LICENSE share/doc/nuberan-writer/CHANGELOG.md \
    share/doc/nuberan-writer/THIRD-PARTY.txt; do
    [ -s "$prefix/$file" ] || { echo "not installed: $file" >&2; status=1; }
done
doc=$prefix/share/doc/nuberan-writer
grep -q '^MIT License$' "$doc/LICENSE" || { echo "LICENSE is not the MIT licence" >&2; status=1; }
grep -q "^## $version\$" "$doc/CHANGELOG.md" || { echo "CHANGELOG.md has no entry for $version" >&2; status=1; }
grep -q "nuberan-writer $version" "$doc/THIRD-PARTY.txt" || { echo "THIRD-PARTY.txt is not of $version" >&2; status=1; }
[ "$("$prefix/bin/nuberan-cli" --version)" = "nuberan-cli $version" ] || { echo "the installed nuberan-cli is not $version" >&2; status=1; }
exit "$status"
