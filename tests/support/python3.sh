#!/bin/sh
# Runs a test written in Python with Debian's /usr/bin/python3, whose modules
# (pyte, fusepy) the tests use; where it is missing the test says so and is
# skipped (77), as every test whose tool is missing is.
if [ ! -x /usr/bin/python3 ]; then
  echo "SKIPPED: this test needs Debian's python3 (/usr/bin/python3)"
  exit 77
fi
# Every test imports the shared support module, quorvalist_test, from here.
PYTHONPATH="$(cd "$(dirname "$0")" && pwd)${PYTHONPATH:+:$PYTHONPATH}"
export PYTHONPATH
exec /usr/bin/python3 "$@"
