#!/usr/bin/env bash
# Installs what is needed, builds the application and starts it.
set -euo pipefail
cd "$(dirname "$0")/.."

bash scripts/install-deps.sh
bash scripts/build.sh release Plakoris
app=${PLAKORIS_BUILD_DIR:-build/release}/src/app/Plakoris

if [ -z "${DISPLAY:-}" ]; then
  echo "No display found: starting Plakoris on a virtual X display (Xvfb :77); it runs but cannot be seen."
  Xvfb :77 -screen 0 1600x1200x24 -nolisten tcp >/dev/null 2>&1 &
  xvfb_pid=$!
  trap 'kill $xvfb_pid 2>/dev/null || true' EXIT
  export DISPLAY=:77
  sleep 1
fi

"$app" "$@"
