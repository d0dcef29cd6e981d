#!/usr/bin/env bash
# Installs every Debian package the build, the tests and the tools need. Idempotent: when all
# packages are present it changes nothing and asks no package server.
set -euo pipefail
packages=(
  cmake g++ make pkg-config
  nlohmann-json3-dev libpcre2-dev libssl-dev libicu-dev
  libgtest-dev libgmock-dev libbenchmark-dev
  locales
  chromium fonts-dejavu-core fonts-liberation
  libcurl4-openssl-dev libcpp-httplib-dev
  qt6-base-dev qt6-svg-dev libgl-dev fonts-ebgaramond fonts-inter
  systemd xdg-utils
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=""
  [ "$(id -u)" -eq 0 ] || sudo_cmd="sudo"
  export DEBIAN_FRONTEND=noninteractive
  $sudo_cmd apt-get update -qq
  $sudo_cmd apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi
# A decimal-comma locale lets the tests prove that number formatting ignores the process locale.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf8$'; then
  if [ -f /etc/locale.gen ] && [ "$(id -u)" -eq 0 ]; then
    sed -i 's/^# *de_DE.UTF-8 UTF-8/de_DE.UTF-8 UTF-8/' /etc/locale.gen
    grep -q '^de_DE.UTF-8 UTF-8' /etc/locale.gen || echo 'de_DE.UTF-8 UTF-8' >> /etc/locale.gen
    locale-gen >/dev/null 2>&1 || true
  fi
fi
