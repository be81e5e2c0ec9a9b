#!/bin/bash
# bench-domain-search.sh [BUILD_DIR] [IP] - a benchmark, not a test: lists a 20,000-user test
# domain through the main window ("Logga in", then "Sök") and through a bare paged ldapsearch of
# the same attributes in one run, and prints the ratio. See tests/test-ad/bench-list-domain.sh.
set -euo pipefail
ROOT=$(realpath "$(dirname "$(realpath "$0")")/../../..")
exec "$ROOT/tests/test-ad/bench-list-domain.sh" "${1:-$ROOT/build}" "${2:-127.0.0.45}" window
