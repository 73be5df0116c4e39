# Sourced (bash): a throw-away test CA with a server certificate for localhost, and the CA in the
# system's trust store for only as long as a run needs it. Used by the product end-to-end test
# and by the demonstration (scripts/demo); both need root and run under
# flock /tmp/zentrova-443.lock.
#
#   test_ca_make DIR          writes DIR/ca.crt and DIR/server.{crt,key} (and their keys); the
#                             certificate is for localhost, www.localhost and 127.0.0.1
#   test_ca_trust NAME CRT    puts CRT into the store as NAME and rebuilds the bundle
#   test_ca_untrust NAME      takes NAME out of the store again and rebuilds the bundle
#   test_ca_trusted CRT       true if CRT is in the bundle that GnuTLS (glib-networking) reads
#   test_ca_left_over NAME    true if NAME is still in the store (a run killed before its end)
#
# Each function returns non-zero on failure, its tools' output in $TEST_CA_LOG (default
# /dev/null).

# The hooks (the Java keystore) are left out: nothing here reads them, and the store is left
# exactly as it was found.
test_ca__update() {
  local no_hooks status
  no_hooks=$(mktemp -d /tmp/zentrova-ca-hooks.XXXXXX) || return 1
  update-ca-certificates --hooksdir "$no_hooks" >>"${TEST_CA_LOG:-/dev/null}" 2>&1
  status=$?
  rmdir "$no_hooks"
  return $status
}

test_ca__stored() { echo "/usr/local/share/ca-certificates/$1.crt"; }

test_ca_make() {
  local dir=$1
  mkdir -p "$dir" &&
    (
      cd "$dir" || exit 1
      openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -days 2 \
        -subj "/CN=Zentrova test CA" -keyout ca.key -out ca.crt \
        -addext "basicConstraints=critical,CA:TRUE" \
        -addext "keyUsage=critical,keyCertSign,cRLSign" &&
        openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes \
          -subj "/CN=localhost" -keyout server.key -out server.csr &&
        printf '%s\n' "subjectAltName=DNS:localhost,DNS:www.localhost,IP:127.0.0.1" \
          "basicConstraints=critical,CA:FALSE" "keyUsage=critical,digitalSignature" \
          "extendedKeyUsage=serverAuth" >server.ext &&
        openssl x509 -req -in server.csr -CA ca.crt -CAkey ca.key -CAcreateserial -days 2 \
          -extfile server.ext -out server.crt
    ) >>"${TEST_CA_LOG:-/dev/null}" 2>&1
}

test_ca_trust() {
  cp "$2" "$(test_ca__stored "$1")" && test_ca__update
}

# update-ca-certificates rebuilds the bundle without a removed local CA but keeps its links in
# /etc/ssl/certs (only --fresh, which relinks every CA, drops them): those are removed here.
test_ca_untrust() {
  rm -f "$(test_ca__stored "$1")"
  find /etc/ssl/certs -maxdepth 1 \( -name "$1.pem" -o -lname "$1.pem" \) -type l -delete
  test_ca__update
}

test_ca_left_over() {
  [ -e "$(test_ca__stored "$1")" ] || [ -L "/etc/ssl/certs/$1.pem" ]
}

test_ca_trusted() {
  grep -qF "$(sed -n 2p "$1")" /etc/ssl/certs/ca-certificates.crt
}
