#!/usr/bin/env bash
# Checks that the Debian packages the build needs are installed. As root it
# installs the missing ones with apt-get; otherwise it prints the command to
# run and fails. Usage: tools/deps.sh [group...]  (groups: build, fuzz, format, web, browser, compare)
set -euo pipefail

# The tests also run tmux, desktop-file-validate (desktop-file-utils),
# update-mime-database (shared-mime-info), man (man-db, with groff) and
# strace (which files the converter opens). The
# programs link the static archives of libpng, zlib, libdeflate (the
# pictures' checksum) and giflib these -dev packages hold.
build_pkgs="cmake make g++ pkg-config libpng-dev zlib1g-dev libdeflate-dev libgif-dev libgtest-dev libgmock-dev libbenchmark-dev libassimp-dev libtinyobjloader-dev libfast-float-dev libmeshoptimizer-dev assimp-testmodels libsdl2-dev libx11-dev libchafa-dev libncurses-dev tmux desktop-file-utils shared-mime-info man-db strace"
# The window and terminal tests on an X server of their own: Xvfb, xdotool
# for the keys and the mouse, xterm as a terminal that draws sixels, and
# xwd (x11-apps) with ImageMagick for screenshots; they skip without them.
build_pkgs="$build_pkgs xvfb xdotool xterm x11-apps imagemagick"
fuzz_pkgs="clang libclang-rt-14-dev"
format_pkgs="clang-format"
web_pkgs="emscripten nodejs npm"
browser_pkgs="chromium chromium-driver nodejs npm"
# tools/vs-f3d.sh: f3d and an X server for it to draw on.
compare_pkgs="f3d xvfb"

groups=("$@")
[ ${#groups[@]} -gt 0 ] || groups=(build)
wanted=""
for g in "${groups[@]}"; do
  var="${g}_pkgs"
  [ -n "${!var:-}" ] || { echo "deps.sh: unknown group '$g'" >&2; exit 2; }
  wanted="$wanted ${!var}"
done

# One query for every package: the check stays quick when all are there.
# shellcheck disable=SC2086
installed=$(dpkg-query -W -f='${Package} ${Status}\n' $wanted 2>/dev/null | sed -n 's/ install ok installed$//p' || true)
missing=""
for p in $wanted; do
  # npm also comes inside some Node.js packages, which conflict with Debian's.
  if [ "$p" = npm ] && command -v npm >/dev/null 2>&1; then continue; fi
  case " $(echo $installed) " in *" $p "*) ;; *) missing="$missing $p" ;; esac
done
[ -z "$missing" ] && exit 0

if [ "$(id -u)" -eq 0 ]; then
  echo "deps.sh: installing:$missing" >&2
  export DEBIAN_FRONTEND=noninteractive
  apt-get update -qq
  # shellcheck disable=SC2086
  apt-get install -y -qq --no-install-recommends $missing >&2
else
  echo "deps.sh: these Debian packages are missing:$missing" >&2
  echo "deps.sh: install them with:" >&2
  echo "  sudo apt-get install$missing" >&2
  exit 1
fi
