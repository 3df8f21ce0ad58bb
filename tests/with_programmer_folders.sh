#!/usr/bin/env bash
# Runs a command (the test suite) as on a machine where the programmer
# software is installed: in a private mount namespace, /usr/share/pk2 and a
# folder at the head of PATH each hold a device folder. Fails when the command
# fails or changed either folder in any byte, mode, owner or time. Needs root
# for the namespace; without it the command runs as it is.
set -euo pipefail

if [ "$(id -u)" -ne 0 ] || ! unshare -m true 2>/dev/null; then
  echo "with_programmer_folders: not root, or no mount namespace: running without the planted folders" >&2
  exec "$@"
fi

if [ "${1:-}" != "--inside" ]; then
  exec unshare -m --propagation private "$0" --inside "$@"
fi
shift

here="$(cd "$(dirname "$0")/.." && pwd)"
planted="$(mktemp -d)"
trap 'umount /usr/share 2>/dev/null; rm -rf "$planted"' EXIT
# The overlay lets /usr/share/pk2 be made without touching the real /usr/share.
mkdir "$planted/upper" "$planted/work" "$planted/bin"
mount -t overlay overlay \
  -o "lowerdir=/usr/share,upperdir=$planted/upper,workdir=$planted/work" /usr/share
mkdir -p /usr/share/pk2
cp -p "$here"/samples/device-folder/* /usr/share/pk2/
cp -p "$here"/samples/device-folder/* "$planted/bin/"
export PATH="$planted/bin:$PATH"

listing() {
  find /usr/share/pk2 "$planted/bin" -printf '%p %M %U:%G %s %T@ %C@\n' | sort
  sha256sum /usr/share/pk2/* "$planted/bin"/*
}
before="$(listing)"
"$@"
after="$(listing)"
if [ "$before" != "$after" ]; then
  echo "with_programmer_folders: the command changed a programmer folder:" >&2
  diff <(echo "$before") <(echo "$after") >&2 || true
  exit 1
fi
echo "with_programmer_folders: /usr/share/pk2 and $planted/bin are as they were"
