# shellcheck shell=bash
# Sourced by scripts/run, scripts/test and bench/*/run: installs the Debian packages the
# build, the tests and the benchmarks need, when any of them is missing. Safe under
# `set -e`: each step returns its own status, and a failed install still removes the
# service policy file it wrote.
ORLENTA_PACKAGES=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev qt6-webengine-dev xvfb
  libqt6sql6-mysql libqt6sql6-sqlite qt6-qpa-plugins libmariadb-dev
  libxml2-dev libxslt1-dev libxml2-utils xsltproc libxlsxwriter-dev xlsx2csv
  libgtest-dev libgmock-dev libbenchmark-dev
  mariadb-server mariadb-client
  fp-compiler xdg-utils python3 gawk shellcheck
)

# The packages of ORLENTA_PACKAGES that are not installed, one a line.
orlenta_missing_packages() {
  local p status
  for p in "${ORLENTA_PACKAGES[@]}"; do
    status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
    if [ "$status" != "install ok installed" ]; then
      printf '%s\n' "$p"
    fi
  done
}

orlenta_install_packages() {
  local missing
  mapfile -t missing < <(orlenta_missing_packages)
  if [ ${#missing[@]} -eq 0 ]; then
    return 0
  fi
  echo "Installing: ${missing[*]}"
  # A subshell, so that its EXIT trap removes the policy file however the install ends.
  (
    export DEBIAN_FRONTEND=noninteractive
    # Keeps the package scripts from starting the system's own MariaDB service. A policy
    # file that was there before is left as it is.
    policy=${ORLENTA_POLICY_FILE:-/usr/sbin/policy-rc.d}
    if [ ! -e "$policy" ]; then
      trap 'rm -f "$policy"' EXIT
      trap 'exit 1' INT TERM HUP
      printf '#!/bin/sh\nexit 101\n' > "$policy" && chmod +x "$policy" || exit 1
    fi
    apt-get update -qq && apt-get install -y -qq --no-install-recommends "${missing[@]}"
  )
}

# orlenta_build <build-dir> [cmake options...]
orlenta_build() {
  local dir=$1; shift
  cmake -S "$ORLENTA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
