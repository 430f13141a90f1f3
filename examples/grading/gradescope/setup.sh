#!/usr/bin/env bash
# Gradescope runs this once, as root, when it builds the autograder's image
# from the uploaded zip (this folder, unpacked in /autograder/source). It
# installs plavec-lab from the Debian package put beside it
# (`cpack -G DEB` in the release build), unless the image has it already.
set -euo pipefail
source_dir=$(cd "$(dirname "$0")" && pwd)
if command -v plavec-lab > /dev/null; then
  echo "plavec-lab is installed: $(plavec-lab --version)"
  exit 0
fi
shopt -s nullglob
packages=("$source_dir"/plavec*.deb)
if [ ${#packages[@]} -eq 0 ]; then
  echo "setup.sh: no plavec*.deb beside setup.sh and no plavec-lab installed" >&2
  exit 1
fi
apt-get update
apt-get install -y "${packages[@]}"
plavec-lab --version
