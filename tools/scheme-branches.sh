#!/bin/sh
# Lines of R/ that branch on a scheme's name outside the scheme table and the
# scheme files (their plans): a comparison or switch() of a scheme, sim or
# field type with a scheme's name, or a test against a list of scheme names.
# Prints the count per file and the total.
cd "$(dirname "$0")/.." || exit 1
names='moving|circular|nonoverlapping|stationary|seasonal|regen|markov|sieve|model|scramble|tapered|wild|local|geom|fixed'
own='scheme-[a-z_]+|driver-panel'
ls R/*.R | grep -Ev "^R/($own)\.R$" | xargs grep -nE \
  "((scheme|sim|sim_called|type)\b[^\"#]*(==|!=|%in%) *(c\()?\"($names)\")|identical\([^,]*(scheme|sim)[^,]*, *\"($names)\"|switch\([a-z\$_]*(scheme|sim|type)\b|%in% block_schemes" |
  awk -F: '{n[$1]++; t++} END {for (f in n) printf "%4d %s\n", n[f], f; printf "%4d total in %d files\n", t, length(n)}' |
  sort -n
