#!/bin/sh
# Builds the source tarball from this checkout and runs
# R CMD check --as-cran --no-manual on it, offline.
#
#   tools/check-cran.sh [OUTDIR]
#
# The tarball and ximra.Rcheck/ go to OUTDIR (default: a fresh temporary
# directory, kept and named at the end); the checkout is not touched. Prints
# every ERROR, WARNING and NOTE of the check, then its status line. Exit
# status: 0 when the check has no ERROR and no WARNING, 1 otherwise.
set -u

top=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-$(mktemp -d "${TMPDIR:-/tmp}/ximra-check.XXXXXX")}
mkdir -p "$out"
out=$(cd "$out" && pwd)
cd "$out" || exit 1
rm -rf ximra.Rcheck ximra_*.tar.gz repo Rprofile

echo "==== R CMD build"
R CMD build "$top" >build.log 2>&1 || { cat build.log; echo "check-cran: R CMD build failed"; exit 1; }
tarball=$(ls ximra_*.tar.gz)
echo "$tarball"

# Offline: no CRAN database, URL or clock look-ups. The dependency check
# reads the index of getOption("repos"), so the repository is an empty local
# one, and any other attempt to reach the network meets a closed proxy.
# The orphaned-package check reads its package database. Suggested packages
# that are not installed (np) only skip their tests.
echo "==== R CMD check --as-cran --no-manual $tarball"
mkdir -p repo/src/contrib repo/web/packages
: >repo/src/contrib/PACKAGES
Rscript -e 'saveRDS(data.frame(Package = character(), Maintainer = character()), "repo/web/packages/packages.rds")'
echo "options(repos = c(CRAN = \"file://$out/repo\"))" >Rprofile
R_PROFILE_USER="$out/Rprofile" \
http_proxy=http://127.0.0.1:9 https_proxy=http://127.0.0.1:9 ftp_proxy=http://127.0.0.1:9 no_proxy= \
_R_CHECK_CRAN_INCOMING_REMOTE_=false \
_R_CHECK_CRAN_INCOMING_USE_ASPELL_=false \
_R_CHECK_ORPHANED_=false \
_R_CHECK_FUTURE_FILE_TIMESTAMPS_=false \
_R_CHECK_SYSTEM_CLOCK_=false \
_R_CHECK_FORCE_SUGGESTS_=false \
    R CMD check --as-cran --no-manual "$tarball" >check.log 2>&1
check_status=$?

log=ximra.Rcheck/00check.log
if [ ! -f "$log" ]; then
    cat check.log
    echo "check-cran: no check log (R CMD check exit $check_status)"
    exit 1
fi

# Each finding is a "* checking ... NOTE|WARNING|ERROR" line with the lines
# that explain it, up to the next "* " line.
awk '
    /^\* / { show = ($0 ~ /(NOTE|WARNING|ERROR)$/) }
    /^Status:/ { show = 0 }
    show { print }
' "$log"
status_line=$(grep '^Status:' "$log" | tail -n 1)
[ -n "$status_line" ] || status_line="Status: check did not finish (exit $check_status)"
echo "$status_line"
echo "check-cran: log in $out/$log"

case "$status_line" in
    *ERROR* | *WARNING* | *"did not finish"*) exit 1 ;;
esac
[ "$check_status" -eq 0 ] || exit 1
exit 0
