#!/usr/bin/env bash
# Installs the packages the build and the tests need, where they are missing (Debian 12): xvfb
# gives the one display test its X server. With the argument
# "fuzz" also clang 14 and its sanitizer and libFuzzer runtimes, which the fuzz build needs.
set -euo pipefail
pkgs=(cmake ninja-build g++ pkg-config libxml2-dev libgtest-dev libgmock-dev libcairo2-dev libpango1.0-dev fonts-liberation2 fonts-dejavu-core libx11-dev xvfb)
if [ "${1:-}" = "fuzz" ]; then
  pkgs+=(clang libclang-rt-14-dev)
fi
missing=()
for p in "${pkgs[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo=""
  [ "$(id -u)" -ne 0 ] && sudo="sudo"
  $sudo apt-get update -q
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -q "${missing[@]}"
fi
