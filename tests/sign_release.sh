#!/usr/bin/env bash
# scripts/sign with a throwaway certificate and OpenPGP key made here: the
# signed program and SHA256SUMS verify, the program with its signature
# removed is the unsigned one byte for byte, and without keys nothing is
# signed. Usage: tests/sign_release.sh PROGRAM.exe SHA256SUMS
set -euo pipefail
program="$(realpath "$1")"
sums="$(realpath "$2")"
cd "$(dirname "$0")/.."
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

openssl req -x509 -newkey rsa:2048 -nodes -keyout "$work/key.pem" -out "$work/cert.pem" \
  -days 2 -subj "/CN=pk2devpatch test signer" 2>/dev/null
printf 'a test password' >"$work/password"
openssl pkcs12 -export -inkey "$work/key.pem" -in "$work/cert.pem" -out "$work/signer.p12" \
  -passout "file:$work/password"

cp "$program" "$work/unsigned.exe"
scripts/sign programs "$work/unsigned.exe" >/dev/null
cmp -s "$program" "$work/unsigned.exe" || { echo "without a key the program changed"; exit 1; }

cp "$program" "$work/signed.exe"
PK2_SIGN_PKCS12="$work/signer.p12" PK2_SIGN_PASSWORD_FILE="$work/password" \
  scripts/sign programs "$work/signed.exe" >/dev/null
! cmp -s "$program" "$work/signed.exe" || { echo "the program was not signed"; exit 1; }
osslsigncode verify -in "$work/signed.exe" -CAfile "$work/cert.pem" >/dev/null ||
  { echo "the signed program does not verify"; exit 1; }
osslsigncode remove-signature -in "$work/signed.exe" -out "$work/removed.exe" >/dev/null
cmp "$program" "$work/removed.exe" || { echo "removing the signature did not give the unsigned bytes"; exit 1; }
# The publisher the zip's readme names is the signature's signer.
[ -z "$(scripts/sign publisher)" ] || { echo "without a key a publisher is named"; exit 1; }
publisher="$(PK2_SIGN_PKCS12="$work/signer.p12" PK2_SIGN_PASSWORD_FILE="$work/password" \
  scripts/sign publisher)"
[ "$publisher" = "pk2devpatch test signer" ] || { echo "the publisher named is '$publisher'"; exit 1; }
osslsigncode verify -in "$work/signed.exe" -CAfile "$work/cert.pem" |
  sed -n 's|^[[:space:]]*Subject: /CN=||p' | grep -qxF "$publisher" ||
  { echo "the signature's signer is not $publisher"; exit 1; }
echo "Authenticode: signed, verified, and the unsigned bytes back once the signature is removed"

export GNUPGHOME="$work/gnupg"
mkdir -m 700 "$GNUPGHOME"
gpg --batch --passphrase '' --quick-gen-key 'pk2devpatch test <test@example.invalid>' \
  ed25519 sign 1d 2>/dev/null
cp "$sums" "$work/SHA256SUMS"
PK2_GPG_KEY=test@example.invalid scripts/sign sums "$work/SHA256SUMS" >/dev/null
gpg --batch --verify "$work/SHA256SUMS.asc" "$work/SHA256SUMS" 2>/dev/null ||
  { echo "SHA256SUMS.asc does not verify"; exit 1; }
echo "OpenPGP: SHA256SUMS signed and verified"
