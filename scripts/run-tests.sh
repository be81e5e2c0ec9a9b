#!/bin/bash
# Sets up a fresh Debian 12 machine, builds the tool and runs the whole test suite.
# The test domain controller is started and stopped by the suite itself (CTest fixtures).
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQMAD_BUILD_FUZZERS=ON
cmake --build build -j"$(nproc)"
cd build
ctest --output-on-failure --timeout 600 "$@"
