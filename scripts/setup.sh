#!/usr/bin/env bash
# Installs everything the build and the tests need on Debian 12 (run as root).
# Idempotent: packages already present are not fetched again.
set -euo pipefail
cd "$(dirname "$0")/.."

APT_PACKAGES=(
  build-essential cmake pkg-config ninja-build
  libssl-dev libargon2-dev libicu-dev libzip-dev libbrotli-dev nlohmann-json3-dev
  libgtest-dev googletest
  libgtk-3-dev libwebkit2gtk-4.1-dev webkit2gtk-driver
  xvfb xauth dbus-x11 openbox x11-utils imagemagick wmctrl
  chromium
  libreoffice-calc-nogui libxml2-utils
  nodejs
  tzdata
  fonts-noto-color-emoji fonts-nanum
  python3-fonttools python3-brotli
)
BACKPORTS_PACKAGES=(libsqlcipher-dev)

missing=()
for p in "${APT_PACKAGES[@]}" "${BACKPORTS_PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
# SQLCipher 4 comes from bookworm-backports; Debian 12's own 3.x is too old.
sqlcipher_ok=0
if dpkg-query -W -f='${Version}' libsqlcipher-dev 2>/dev/null | grep -q '^4'; then sqlcipher_ok=1; fi

if [ "${#missing[@]}" -gt 0 ] || [ "$sqlcipher_ok" = 0 ]; then
  export DEBIAN_FRONTEND=noninteractive
  bp=/etc/apt/sources.list.d/corvilex-backports.sources
  if [ ! -f "$bp" ]; then
    src=/etc/apt/sources.list.d/debian.sources
    # Derive the backports entry from the machine's own Debian source (same URIs, same keyring).
    awk 'BEGIN{RS="";ORS="\n\n"} /Suites:[^\n]*bookworm([ \n]|$)/ && !/security/ {
           gsub(/Suites:[^\n]*/, "Suites: bookworm-backports"); print; exit }' "$src" > "$bp"
  fi
  apt-get update -y
  apt-get install -y --no-install-recommends "${APT_PACKAGES[@]}"
  apt-get install -y --no-install-recommends -t bookworm-backports "${BACKPORTS_PACKAGES[@]}"
fi

if [ -f ui/package-lock.json ]; then
  stamp=ui/node_modules/.corvilex-lock-stamp
  if [ ! -f "$stamp" ] || ! cmp -s ui/package-lock.json "$stamp"; then
    (cd ui && npm ci --no-audit --no-fund)
    cp ui/package-lock.json "$stamp"
  fi
fi
