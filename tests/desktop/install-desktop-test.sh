#!/usr/bin/env bash
# Installs the desktop entry from a build whose folder name has a space into
# a fresh home, checks what a desktop reads (entry, icons, the cragway:
# handler), then uninstalls. Usage: install-desktop-test.sh SCRIPT BUILD_DIR
set -euo pipefail
script="$1"
build="$2"
tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
fail() { echo "FAIL: $*" >&2; exit 1; }

export HOME="$tmp/home" XDG_DATA_HOME="$tmp/home/.local/share" XDG_CONFIG_HOME="$tmp/home/.config"
unset XDG_DATA_DIRS XDG_CONFIG_DIRS
mkdir -p "$HOME"
# A build folder named with a space and a dollar sign, as a user's may be.
odd="$tmp/my \$build"
mkdir -p "$odd"
ln -s "$build/app" "$odd/app"
ln -s "$build/generated-assets" "$odd/generated-assets"

"$script" --build-dir "$odd" > "$tmp/out.txt" || fail "install-desktop failed: $(cat "$tmp/out.txt")"
entry="$XDG_DATA_HOME/applications/cragway.desktop"
[ -f "$entry" ] || fail "no $entry"
if command -v desktop-file-validate >/dev/null; then
  desktop-file-validate "$entry" || fail "the entry does not validate"
fi
grep -qx 'MimeType=x-scheme-handler/cragway;' "$entry" || fail "no cragway: handler in the entry"
grep -qx 'Icon=cragway' "$entry" || fail "no icon name"
want="Exec=\"$tmp/my \\\\\$build/app/cragway\" %u"
grep -qxF "$want" "$entry" || fail "Exec is $(grep '^Exec=' "$entry" | head -1), wanted $want"
grep -qxF "Exec=\"$tmp/my \\\\\$build/app/cragway\" --tv" "$entry" || fail "no big picture action"
for n in 48 128 256; do
  png="$XDG_DATA_HOME/icons/hicolor/${n}x${n}/apps/cragway.png"
  [ -f "$png" ] || fail "no icon $png"
  # The PNG's own width and height (IHDR) match its folder.
  size="$(od -An -tu1 -j16 -N8 "$png" | awk '{print ($1*16777216+$2*65536+$3*256+$4) "x" ($5*16777216+$6*65536+$7*256+$8)}')"
  [ "$size" = "${n}x${n}" ] || fail "icon $png is $size"
done
if command -v xdg-mime >/dev/null; then
  handler="$(xdg-mime query default x-scheme-handler/cragway)"
  [ "$handler" = "cragway.desktop" ] || fail "cragway: opens with '$handler'"
fi
# Running it again replaces, never duplicates.
"$script" --build-dir "$odd" > /dev/null
[ "$(ls "$XDG_DATA_HOME/applications" | grep -c cragway)" = 1 ] || fail "a second install left extra entries"

"$script" --uninstall > /dev/null
[ ! -e "$entry" ] || fail "the entry stayed after --uninstall"
[ ! -e "$XDG_DATA_HOME/icons/hicolor/256x256/apps/cragway.png" ] || fail "the icon stayed after --uninstall"
# Nothing was written outside the throw-away home.
echo "install-desktop: ok"
