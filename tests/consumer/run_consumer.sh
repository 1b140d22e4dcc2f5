#!/usr/bin/env bash
# Installs a built redevadi into a fresh prefix and uses it as an application would, with nothing
# of the source or build tree in sight:
#   1. nothing installed names the source or build tree, and the include root holds only the
#      project's directory;
#   2. every installed header compiles on its own as strict C99 with only the installed include
#      directory;
#   3. the consumer project (a copy of tests/consumer, with its two programs) is configured, built and run twice: once
#      finding the CMake package through CMAKE_PREFIX_PATH, once through pkg-config; and its
#      program is built once more by hand with the flags pkg-config gives.
# Usage: run_consumer.sh <source dir> <build dir> <generator> <C compiler> <C flags> <linker flags>
set -euo pipefail
src=$1 build=$2 generator=$3 cc=$4 cflags=$5 ldflags=$6

fail() { echo "FAIL: $*" >&2; exit 1; }

# A temporary directory outside both trees, removed however the script ends.
work=$(mktemp -d "${TMPDIR:-/tmp}/redevadi-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" || { cat "$work/install.log"; fail "install"; }

# 1. The include root holds one directory, named after the project; the package files and the
#    libraries' run paths do not point back into the trees the installation came from.
[ "$(ls "$prefix/include")" = redevadi ] || fail "loose entries in the include root: $(ls "$prefix/include" | tr '\n' ' ')"
[ -f "$prefix/include/redevadi/redevadi.h" ] || fail "no redevadi.h in include/redevadi"
pc=$(find "$prefix" -name redevadi.pc)
config=$(find "$prefix" -name redevadiConfig.cmake)
[ -n "$pc" ] && [ -n "$config" ] || fail "no pkg-config file or CMake package installed"
if grep -rlF -e "$src" -e "$build" "$prefix/include" "$(dirname "$pc")" "$(dirname "$config")"; then
  fail "installed files above name the source or build tree"
fi
for lib in redevadi daduvoriraz; do
  so=$(find "$prefix" -name "lib$lib.so.*.*.*")
  [ -n "$so" ] || fail "lib$lib.so is not installed with a version"
  dynamic=$(readelf -d "$so")
  # Here-strings, not "echo | grep -q": under pipefail, grep -q leaving at its first match can
  # kill the echo with SIGPIPE and fail a pipeline whose grep found what it looked for.
  grep -q "SONAME.*lib$lib\.so\.[0-9]*\]" <<<"$dynamic" || fail "lib$lib has no versioned soname"
  runpath=$(sed -nE 's/.*\((RUN)?PATH\).*\[(.*)\]/\2/p' <<<"$dynamic")
  if grep -qF -e "$src" -e "$build" <<<"$runpath"; then
    fail "lib$lib keeps a run path into the build tree: $runpath"
  fi
  # An empty entry in a run path means the current directory: neither the installed library nor
  # the one in the build tree (which the tests load) may have one.
  for file in "$so" "$build/lib$lib.so"; do
    runpath=$(readelf -d "$file" | sed -nE 's/.*\((RUN)?PATH\).*\[(.*)\]/\2/p')
    if [ -n "$runpath" ] && grep -qE '(^|:)(:|$)' <<<"$runpath"; then
      fail "$file has an empty entry in its run path: '$runpath'"
    fi
  done
done

# 2. Each header on its own, as a program would include it: one source per header, all compiled by
#    one compiler run (each source is a translation unit of its own; one process instead of one per
#    header, which on a loaded machine took four times as long). Only when that fails are they
#    compiled again one by one, to name each header that does not compile.
mkdir -p "$work/headers"
headers=()
while IFS= read -r header; do
  headers+=("$header")
  printf '#include "%s"\ntypedef int header_check_t;\n' "$header" >"$work/headers/${header//\//@}.c"
done < <(cd "$prefix/include/redevadi" && find . -name '*.h' | sed 's|^\./||' | sort)
[ "${#headers[@]}" -gt 0 ] || fail "no headers installed"
if ! "$cc" -std=c99 -pedantic -Werror -fsyntax-only -I"$prefix/include/redevadi" "$work/headers/"*.c \
    >"$work/headers.log" 2>&1; then
  failed=0
  for header in "${headers[@]}"; do
    if ! "$cc" -std=c99 -pedantic -Werror -fsyntax-only -I"$prefix/include/redevadi" \
        "$work/headers/${header//\//@}.c" 2>"$work/header.log"; then
      echo "--- $header does not compile on its own:" >&2
      cat "$work/header.log" >&2
      failed=1
    fi
  done
  [ "$failed" = 1 ] || cat "$work/headers.log" >&2
  fail "installed headers that do not compile with only the installed include directory"
fi

# 3. The consumer, built from a copy so that no relative path can reach the source tree; it finds
#    the libraries through the run paths the build gives it, not through the environment.
unset LD_LIBRARY_PATH
mkdir -p "$work/consumer"
cp "$src/tests/consumer/CMakeLists.txt" "$src/tests/consumer/"*.c "$work/consumer/"
libdir=$(dirname "$(dirname "$pc")")
run_consumer() {
  local name=$1; shift
  cmake -S "$work/consumer" -B "$work/build-$name" -G "$generator" -DCMAKE_BUILD_TYPE=Debug \
    -DCMAKE_C_COMPILER="$cc" -DCMAKE_C_FLAGS="$cflags" -DCMAKE_EXE_LINKER_FLAGS="$ldflags" \
    -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF "$@" >"$work/configure-$name.log" 2>&1 \
    || { cat "$work/configure-$name.log"; fail "configuring the consumer ($name)"; }
  grep -F "redevadi 7" "$work/configure-$name.log" || true
  cmake --build "$work/build-$name" --verbose >"$work/build-$name.log" 2>&1 \
    || { cat "$work/build-$name.log"; fail "building the consumer ($name)"; }
  if grep -F -e "$src" -e "$build" "$work/build-$name.log"; then
    fail "the consumer ($name) was built with paths into the source or build tree"
  fi
  "$work/build-$name/consumer" || fail "the consumer ($name) exited with $?"
  "$work/build-$name/dynamic_data_consumer" || fail "the dynamic data consumer ($name) exited with $?"
  "$work/build-$name/service_channels" || fail "the service channel program ($name) exited with $?"
}
(export CMAKE_PREFIX_PATH="$prefix"; run_consumer cmake-package)
(export PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH=""; run_consumer pkg-config -DCONSUMER_USE_PKG_CONFIG=ON)
# And by hand, the way a makefile uses pkg-config.
flags=$(PKG_CONFIG_LIBDIR="$libdir/pkgconfig" PKG_CONFIG_PATH="" pkg-config --cflags --libs redevadi) \
  || fail "pkg-config does not know redevadi"
# shellcheck disable=SC2086 # the flags are words
"$cc" $cflags "$work/consumer/consumer.c" $flags $ldflags -Wl,-rpath,"$libdir" -o "$work/consumer-by-hand" \
  || fail "building the consumer with the flags of pkg-config: $flags"
"$work/consumer-by-hand" || fail "the consumer built by hand exited with $?"
echo "consumer built and run against the installed tree, with its CMake package and with pkg-config"
