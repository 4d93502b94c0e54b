#!/bin/sh
# Lintian on the package that the package test built: no errors and no
# warnings. lintian_test.sh PACKAGE
set -eu
package=$1
if ! command -v lintian >/dev/null; then
  echo "SKIPPED: the package check needs lintian"
  exit 77
fi
if [ ! -f "$package" ]; then
  echo "SKIPPED: the package test built no package to check"
  exit 77
fi
report=$(lintian --tag-display-limit 0 --info "$package" 2>&1 | grep -v '^running with root privileges' || true)
printf '%s\n' "$report"
if printf '%s\n' "$report" | grep -q '^[EW]:'; then
  echo "FAILED: lintian reports errors or warnings"
  exit 1
fi
echo "lintian reports no error and no warning"
