#!/usr/bin/env bash
# Fresh machine to a running example: installs what is missing, builds, runs the main job.
set -euo pipefail
cd "$(dirname "$0")/.."
bash tools/install-deps.sh
bash tools/build.sh
if [ -x build/apps/bspstock ] && [ -f examples/pocket.scenario ]; then
  ./build/apps/bspstock examples/pocket.scenario
else
  ./build/bench/bench_primitives --benchmark_min_time=0.05
fi
