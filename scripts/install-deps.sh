#!/usr/bin/env bash
# Installs the Debian 12 packages plumet needs to build, run and test, and only
# those that are missing. Safe to run again; quiet unless something is installed.
# Every name is a real package, never a virtual one another provides: dpkg-query
# knows only real names, so a virtual one would count as missing on every run.
set -euo pipefail

packages=(
  # toolchain
  build-essential cmake ninja-build pkg-config clang libclang-rt-14-dev
  # Qt 6
  qt6-base-dev qt6-base-dev-tools qt6-tools-dev qt6-tools-dev-tools qt6-l10n-tools
  qt6-webengine-dev libqt6opengl6-dev qt6-svg-dev qt6-networkauth-dev qt6-multimedia-dev
  # libraries
  libssl-dev libplist-dev libtidy-dev libsecret-1-dev liblcms2-dev libarchive-dev libexpat1-dev
  libhunspell-dev libxml2-dev libicu-dev
  # the programs' allocator
  libjemalloc-dev
  # keys named by the keyboard layout in use (the shortcut sheet)
  libxkbcommon-dev libxkbcommon-x11-dev
  libavformat-dev libavcodec-dev libavutil-dev libswscale-dev
  # the image processor: PNG (and the checksums of its chunks), JPEG 2000, GIF and its
  # palettes, metadata, HEIC/HEIF through libheif (whose libde265 decoder Debian builds in),
  # and Qt's readers of WebP and TIFF
  libpng-dev zlib1g-dev libopenjp2-7-dev libgif-dev libimagequant-dev libexiv2-dev libheif-dev
  qt6-image-formats-plugins
  # run-time helpers and test peers
  libplist-utils openssl perl libtext-textile-perl
  # movies for the movie tests are made, probed and compared with these
  ffmpeg
  # the image tests make and check their pictures with these (HEIC with heif-enc)
  libimage-exiftool-perl libvips-tools imagemagick libheif-examples
  # interpreters the script runner's tests run scripts with
  python3 ruby
  gnome-keyring dbus dbus-x11 libsecret-tools xvfb xauth
  # the key-name tests switch the X layout and type keys under Xvfb; the tests of
  # keys, focus and window placement run under a window manager (openbox, seen
  # up through xprop) and the desktop's Qt settings (qt6ct)
  x11-xkb-utils xdotool openbox x11-utils qt6ct
  # the launcher and file types are checked as installed
  desktop-file-utils shared-mime-info
  # a spelling dictionary, so the language lists have one, and the converter
  # that makes the rich editor's copy of each dictionary at build time
  hunspell-en-us qt6-webengine-dev-tools
  # the sanitiser of pastes into the rich editor's page (purify.min.js)
  node-dompurify
  # a real WordPress for the XML-RPC peer tests (started privately by the tests)
  wordpress mariadb-server mariadb-client php-cli php-mysql php-xml php-mbstring php-gd
  # the theme whose look "Use the Blog's Styles" is tested against
  wordpress-theme-twentytwentyone
  # our AtomPub peer (tests/peer/atompub-peer.pl)
  libatompub-perl libhttp-server-simple-perl libcgi-pm-perl
  # the fake Flickr service checks every OAuth signature with oauthlib
  python3-oauthlib
)

missing=()
for p in "${packages[@]}"; do
  status=$(dpkg-query -W -f='${Status}' "$p" 2>/dev/null || true)
  [[ "$status" == "install ok installed" ]] || missing+=("$p")
done
[[ ${#missing[@]} -eq 0 ]] && exit 0

sudo=()
[[ $(id -u) -eq 0 ]] || sudo=(sudo)
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
"${sudo[@]}" apt-get update -qq
"${sudo[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
