# Sourced by scripts/run and scripts/test: installs the Debian packages the build,
# the tests and the benchmarks need, when any of them is missing.
ORLENTA_PACKAGES=(
  g++ cmake ninja-build pkg-config git
  qt6-base-dev qt6-base-dev-tools libqscintilla2-qt6-dev
  libqt6sql6-mysql libqt6sql6-sqlite qt6-qpa-plugins
  libxml2-dev libxslt1-dev libxml2-utils xsltproc
  libgtest-dev libgmock-dev libbenchmark-dev
  mariadb-server mariadb-client
  fp-compiler xdg-utils python3 gawk
)

orlenta_install_packages() {
  local missing=()
  for p in "${ORLENTA_PACKAGES[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    export DEBIAN_FRONTEND=noninteractive
    apt-get update -qq
    # Keep the package scripts from starting the system's own MariaDB service.
    local policy=/usr/sbin/policy-rc.d created=0
    if [ ! -e "$policy" ]; then printf '#!/bin/sh\nexit 101\n' > "$policy"; chmod +x "$policy"; created=1; fi
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
    if [ "$created" = 1 ]; then rm -f "$policy"; fi
  fi
}

# orlenta_build <build-dir> [cmake options...]
orlenta_build() {
  local dir=$1; shift
  cmake -S "$ORLENTA_ROOT" -B "$dir" -G Ninja "$@" >/dev/null
  cmake --build "$dir" -j "$(nproc)"
}
