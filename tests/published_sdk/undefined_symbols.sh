#!/usr/bin/env bash
# Every symbol that PLUGIN leaves to others is defined by the SDK's kernel stub STUB or by one
# of the other libraries the plug-in names (Qt 6 and the C and C++ run-times).
#   undefined_symbols.sh PLUGIN STUB
set -euo pipefail
plugin=$1
stub=$2

needed=$(readelf -d "$plugin" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if ! grep -qx libida.so <<<"$needed"; then
    echo "$plugin does not name the host kernel libida.so"
    exit 1
fi
# The host's Qt is Qt 6: Core, Gui and Widgets at least, and nothing of Qt 5.
for lib in libQt6Core.so.6 libQt6Gui.so.6 libQt6Widgets.so.6; do
    if ! grep -qx "$lib" <<<"$needed"; then
        echo "$plugin does not name $lib"
        exit 1
    fi
done
if grep -q '^libQt5' <<<"$needed"; then
    echo "$plugin names Qt 5:" $(grep '^libQt5' <<<"$needed")
    exit 1
fi

# Each needed library as the dynamic loader finds it, libida.so as the SDK's stub.
libraries=("$stub")
while read -r name path; do
    if [ "$name" != libida.so ] && grep -qx "$name" <<<"$needed"; then
        libraries+=("$path")
    fi
done < <(ldd "$plugin" | awk '$2 == "=>" { print $1, $3; next } { n = split($1, p, "/"); print p[n], $1 }')
if [ "${#libraries[@]}" -ne "$(wc -l <<<"$needed")" ]; then
    echo "not every library of $plugin was found: ${libraries[*]}"
    exit 1
fi

defined=$(for lib in "${libraries[@]}"; do nm -D --defined-only "$lib"; done | awk '{ print $NF }' |
    sed 's/@.*//' | sort -u)
wanted=$(nm -D --undefined-only "$plugin" | awk '$1 == "U" { print $2 }' | sed 's/@.*//' | sort -u)
from_stub=$(comm -12 <(echo "$wanted") <(nm -D --defined-only "$stub" | awk '{ print $NF }' | sort -u))
missing=$(comm -23 <(echo "$wanted") <(echo "$defined"))

if [ -n "$missing" ]; then
    echo "$plugin asks for symbols that neither the SDK's kernel stub nor its other libraries define:"
    echo "$missing"
    exit 1
fi
echo "$(wc -l <<<"$wanted") undefined symbols, all defined; from the kernel stub:" $from_stub
