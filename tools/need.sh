# Sourced by the project's scripts: `need COMMAND-OR-FILE PACKAGE ...` pairs,
# then `install_needed`, which installs every missing package from Debian's
# packages when run as root and otherwise names them and exits 1.
#
#   source tools/need.sh
#   need cmake cmake  need /usr/include/gtest/gtest.h libgtest-dev
#   install_needed
VELMOR_MISSING=()

need() {  # [what package]...
  while [ $# -ge 2 ]; do
    case $1 in
      /*) compgen -G "$1" > /dev/null || VELMOR_MISSING+=("$2") ;;
      *) command -v "$1" > /dev/null || VELMOR_MISSING+=("$2") ;;
    esac
    shift 2
  done
}

install_needed() {
  [ ${#VELMOR_MISSING[@]} -gt 0 ] || return 0
  if [ "$(id -u)" -eq 0 ]; then
    echo "installing: ${VELMOR_MISSING[*]}" >&2
    apt-get update -qq &&
      DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${VELMOR_MISSING[@]}" > /dev/null
  else
    echo "missing: ${VELMOR_MISSING[*]} (install them with apt-get, as root)" >&2
    exit 1
  fi
  VELMOR_MISSING=()
}
