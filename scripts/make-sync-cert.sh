#!/usr/bin/env bash
# Makes a certificate authority and a server certificate for the sync server
# in the folder given (default .services/sync): ca.pem (what clients trust),
# server.pem and server.key (what the server presents). The server
# certificate names localhost and 127.0.0.1. Leaves existing files alone.
set -euo pipefail
OUT=${1:-"$(dirname "$0")/../.services/sync"}
mkdir -p "$OUT"
cd "$OUT"
if [ -f ca.pem ] && [ -f server.pem ] && [ -f server.key ]; then
  exit 0
fi
# openssl's own words on failure reach the caller (configuring shows them), its chatter does not.
quiet() {
  local output
  output=$("$@" 2>&1) || { echo "make-sync-cert: $1 ${2:-} failed: $output" >&2; exit 1; }
}
umask 077
quiet openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout ca.key -out ca.pem -days 3650 -subj "/CN=Corvantis local sync CA" \
  -addext "basicConstraints=critical,CA:TRUE" -addext "keyUsage=critical,keyCertSign,cRLSign"
quiet openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
  -keyout server.key -out server.csr -subj "/CN=localhost"
printf '%s\n' "subjectAltName=DNS:localhost,IP:127.0.0.1" \
  "basicConstraints=critical,CA:FALSE" "extendedKeyUsage=serverAuth" >server.ext
quiet openssl x509 -req -in server.csr -CA ca.pem -CAkey ca.key -CAcreateserial \
  -out server.pem -days 825 -extfile server.ext
rm -f server.csr server.ext ca.srl
chmod 644 ca.pem server.pem
