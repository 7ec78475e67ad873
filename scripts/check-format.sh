#!/usr/bin/env bash
# Fails, naming each place, when a C++ file of the tree is not as clang-format
# writes it with the repository's .clang-format (clang-format 14, Debian 12's;
# another version may wrap some lines differently). Installs clang-format
# when it is missing; `clang-format -i FILE...` formats files.
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
"$root/scripts/ensure-packages.sh" clang-format
cd "$root"
find . \( -path './build*' -o -path './.git' \) -prune -o \( -name '*.cpp' -o -name '*.h' \) -print0 \
    | xargs -0 clang-format --dry-run --Werror
echo "The C++ files are formatted."
