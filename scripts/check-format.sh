#!/usr/bin/env bash
# Lists the lines changed since BASE (commits after it and the working tree's changes to tracked
# files) that clang-format, with the repository's .clang-format, would format otherwise; code
# nobody touched is not looked at.
#   scripts/check-format.sh BASE        (BASE: any commit, e.g. main or HEAD~3)
# Exit status: 0 when every changed line is formatted, 1 when clang-format would change some
# (the diff it would apply is printed), 2 on bad usage or an unknown BASE.
set -u

if [ $# -ne 1 ] || [ -z "$1" ] || [ "${1#-}" != "$1" ]; then
    echo "usage: $0 BASE" >&2
    exit 2
fi
base=$1

top=$(git rev-parse --show-toplevel 2>/dev/null) || {
    echo "$0: not inside a git work tree" >&2
    exit 2
}
cd "$top" || exit 2
if ! git rev-parse --verify --quiet "${base}^{commit}" >/dev/null; then
    echo "$0: unknown revision: $base" >&2
    exit 2
fi

# The git subcommand and the clang-format it runs, versioned names first.
tool=
for candidate in git-clang-format-14 git-clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
        tool=$candidate
        break
    fi
done
binary=
for candidate in clang-format-14 clang-format; do
    if command -v "$candidate" >/dev/null 2>&1; then
        binary=$candidate
        break
    fi
done
if [ -z "$tool" ] || [ -z "$binary" ]; then
    echo "$0: git-clang-format and clang-format are needed (Debian: apt-get install clang-format)" >&2
    exit 2
fi

output=$("$tool" --binary "$binary" --style file --extensions c,h,cc,cpp,cxx,hh,hpp,hxx \
    --diff "$base" -- 2>&1)
status=$?
# git-clang-format 14 exits 0 whether or not it would change lines: its diff tells.
if [ $status -ne 0 ] && [ $status -ne 1 ]; then
    printf '%s\n' "$output" >&2
    exit 2
fi
if printf '%s\n' "$output" | grep -q '^diff --git '; then
    printf '%s\n' "$output"
    exit 1
fi
exit 0
