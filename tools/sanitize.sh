#!/bin/sh
# AddressSanitizer + UndefinedBehaviorSanitizer builds of the package. R itself
# stays uninstrumented; gcc's runtimes are preloaded into the R process.
#
#   tools/sanitize.sh build LIBDIR        install an instrumented ximra into LIBDIR
#   tools/sanitize.sh run CMD [ARG...]    run CMD with the runtimes preloaded; fails
#                                         when CMD fails or any sanitizer reports
#   tools/sanitize.sh selfcheck           prove that the set-up catches a heap
#                                         overflow of an R vector and a signed overflow
set -e

top=$(cd "$(dirname "$0")/.." && pwd)
# float-cast-overflow is not part of -fsanitize=undefined in gcc; casts of
# NaN or huge doubles to integers are exactly what R input can provoke.
san_flags="-fsanitize=address,undefined,float-cast-overflow -fno-sanitize-recover=all -fno-omit-frame-pointer"

write_makevars() {
    cat >"$1" <<EOF
CXXFLAGS = $san_flags -O1 -g
CXX17FLAGS = $san_flags -O1 -g
CFLAGS = $san_flags -O1 -g
LDFLAGS = $san_flags
EOF
}

runtime_preload() {
    asan=$(g++ -print-file-name=libasan.so)
    ubsan=$(g++ -print-file-name=libubsan.so)
    for f in "$asan" "$ubsan"; do
        [ -f "$f" ] || { echo "sanitize.sh: no $f (is g++ installed?)" >&2; exit 2; }
    done
    echo "$asan:$ubsan"
}

# Stage a copy of a package tree and install it with the instrumented flags.
install_instrumented() {
    pkg_dir=$1 lib=$2
    stage=$(mktemp -d)
    mkdir -p "$lib" "$stage/pkg"
    ( cd "$pkg_dir" && tar --exclude=.git --exclude='*.o' --exclude='*.so' --exclude=.lib --exclude='*.Rcheck' --exclude='ximra_*.tar.gz' --exclude=./src/ximra.ver --exclude=./src/ximra-ld.flags -cf - . ) | ( cd "$stage/pkg" && tar -xf - )
    write_makevars "$stage/Makevars"
    if ! R_MAKEVARS_USER="$stage/Makevars" R CMD INSTALL --no-test-load --preclean -l "$lib" "$stage/pkg" >"$stage/install.log" 2>&1; then
        cat "$stage/install.log"; rm -rf "$stage"; return 1
    fi
    grep -q -e '-fsanitize=address' "$stage/install.log" || { echo "sanitize.sh: flags were not applied" >&2; cat "$stage/install.log"; rm -rf "$stage"; return 1; }
    grep -E 'warning:|error:' "$stage/install.log" || true
    rm -rf "$stage"
}

# Run a command with the runtimes preloaded. Reports go to files so that no
# report can hide in a command's captured output; any file counts as a failure.
run_sanitized() {
    logs=$(mktemp -d)
    preload=$(runtime_preload)
    status=0
    LD_PRELOAD="$preload" \
    ASAN_OPTIONS="detect_leaks=0:halt_on_error=1:abort_on_error=0:detect_stack_use_after_return=0:log_path=$logs/asan${ASAN_OPTIONS:+:$ASAN_OPTIONS}" \
    UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1:log_path=$logs/ubsan${UBSAN_OPTIONS:+:$UBSAN_OPTIONS}" \
        "$@" || status=$?
    if [ -n "$(ls -A "$logs")" ]; then
        for f in "$logs"/*; do echo "==== sanitizer report $f"; cat "$f"; done
        rm -rf "$logs"
        return 3
    fi
    rm -rf "$logs"
    return $status
}

# A throwaway package with one heap overflow and one signed overflow: the
# stage is worthless unless both are caught.
selfcheck() {
    work=$(mktemp -d)
    mkdir -p "$work/oobcheck/src" "$work/oobcheck/R" "$work/lib"
    cat >"$work/oobcheck/DESCRIPTION" <<EOF
Package: oobcheck
Version: 0.0.1
Title: Scratch
Description: Scratch.
License: MIT
Author: none
Maintainer: none <none@none.invalid>
EOF
    echo 'useDynLib(oobcheck, .registration = TRUE)' >"$work/oobcheck/NAMESPACE"
    echo 'CXX_STD = CXX17' >"$work/oobcheck/src/Makevars"
    cat >"$work/oobcheck/src/oob.cpp" <<'EOF'
#include <R.h>
#include <Rinternals.h>
#include <R_ext/Rdynload.h>
extern "C" SEXP write_past(SEXP x) {
    double *p = REAL(x);
    p[XLENGTH(x)] = 1.0;  // one element past an R-allocated vector
    return x;
}
extern "C" SEXP add_int(SEXP a, SEXP b) {
    int s = Rf_asInteger(a) + Rf_asInteger(b);
    return Rf_ScalarInteger(s);
}
static const R_CallMethodDef defs[] = {
    {"write_past", (DL_FUNC) &write_past, 1},
    {"add_int", (DL_FUNC) &add_int, 2},
    {NULL, NULL, 0}
};
extern "C" void R_init_oobcheck(DllInfo *dll) { R_registerRoutines(dll, NULL, defs, NULL, NULL); }
EOF
    install_instrumented "$work/oobcheck" "$work/lib"
    ok=1
    # A clean call must pass, else every later failure would be meaningless.
    if ! R_LIBS="$work/lib" run_sanitized Rscript -e 'library(oobcheck); stopifnot(.Call("add_int", 1L, 2L, PACKAGE = "oobcheck") == 3L)' >"$work/out" 2>&1; then
        echo "selfcheck: a clean call failed"; cat "$work/out"; ok=0
    fi
    for case in 'write_past", numeric(1000)' 'add_int", .Machine$integer.max, 1L'; do
        if R_LIBS="$work/lib" run_sanitized Rscript -e "library(oobcheck); invisible(.Call(\"$case, PACKAGE = 'oobcheck'))" >"$work/out" 2>&1; then
            echo "selfcheck: NOT caught: $case"; cat "$work/out"; ok=0
        elif ! grep -q -e 'AddressSanitizer: heap-buffer-overflow' -e 'runtime error: signed integer overflow' "$work/out"; then
            echo "selfcheck: failed without a sanitizer report: $case"; cat "$work/out"; ok=0
        else
            echo "selfcheck: caught: $(grep -m1 -o -e 'AddressSanitizer: [a-z-]*' -e 'runtime error: [a-z ]*' "$work/out")"
        fi
    done
    rm -rf "$work"
    [ $ok = 1 ]
}

case "${1:-}" in
    build) install_instrumented "$top" "${2:?usage: tools/sanitize.sh build LIBDIR}" ;;
    run) shift; run_sanitized "$@" ;;
    selfcheck) selfcheck ;;
    *) sed -n '2,10p' "$0" >&2; exit 2 ;;
esac
