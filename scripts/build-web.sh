#!/usr/bin/env bash
# Builds the web user interface into web/dist when its sources changed since the last build.
set -euo pipefail
cd "$(dirname "$0")/../web"
[ -f package.json ] || exit 0
stamp=dist/.build-stamp
if [ -f "$stamp" ] && [ -z "$(find . -path ./node_modules -prune -o -path ./dist -prune -o -type f -newer "$stamp" -print -quit)" ]; then
  exit 0
fi
npm run build
touch "$stamp"
