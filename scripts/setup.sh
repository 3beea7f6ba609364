#!/usr/bin/env bash
# Installs what the build and the tests need: Debian packages, then the page's npm packages.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"

packages=(
  build-essential cmake pkg-config git
  libgtk-3-dev libwebkit2gtk-4.1-dev
  libsodium-dev libssl-dev libsimdjson-dev libicu-dev
  libcairo2-dev libharfbuzz-dev libfreetype-dev
  libcurl4-openssl-dev libzip-dev libsoup-3.0-dev
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  clang libclang-rt-14-dev
  chromium fonts-nanum fonts-noto-color-emoji
  xvfb xauth x11-utils xdotool procps imagemagick poppler-utils dbus-daemon
  python3
)

missing=()
# The machine image may bring its own Node.js; take Debian's only when there is none.
command -v node >/dev/null 2>&1 || packages+=(nodejs)
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ "${#missing[@]}" -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  $sudo_cmd apt-get update
  DEBIAN_FRONTEND=noninteractive $sudo_cmd apt-get install -y --no-install-recommends "${missing[@]}"
fi

cd "$here/frontend"
if [ ! -d node_modules ] || [ package-lock.json -nt node_modules/.package-lock.json ]; then
  npm ci --no-audit --no-fund
fi
