#!/usr/bin/env bash
# Fails when a C or C++ file of the repository is not formatted with the root .clang-format.
set -euo pipefail
cd "$(dirname "$0")/.."
files=$(git ls-files '*.c' '*.h' '*.cpp' '*.hpp')
if ! clang-format --dry-run --Werror $files; then
    echo "Run 'make format' to format them." >&2
    exit 1
fi
echo "format: $(echo "$files" | wc -l) files formatted"
