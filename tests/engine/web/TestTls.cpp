/*
 * Makes throwaway P-256 certificates in memory and loads them into server contexts. The
 * constructor creates a CA key and a self-signed CA certificate, and writes only the certificate
 * to disk. ServerContext then issues leaf certificates, signed by that CA or by their own key.
 * Both paths run MakeCert, then AddExtension, then X509_sign, in that order because the signature
 * covers the extensions.
 */
#include "tests/engine/web/TestTls.h"

#include <openssl/ec.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <stdexcept>

namespace cragway::test {
namespace {

// Issuer and subject go into the context because values such as "hash" and "keyid:always" are
// computed from those certificates.
void AddExtension(X509* cert, X509* issuer, int nid, const std::string& value) {
  X509V3_CTX ctx;
  X509V3_set_ctx_nodb(&ctx);
  X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
  X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
  if (!ext) throw std::runtime_error("bad certificate extension " + value);
  X509_add_ext(cert, ext, -1);
  // X509_add_ext stored a copy, so the local extension is still ours to free.
  X509_EXTENSION_free(ext);
}

// Returns an unsigned certificate that the caller owns. Version 2 means X.509 v3, which extensions
// require; a null issuer makes the certificate name itself as issuer.
X509* MakeCert(EVP_PKEY* key, const std::string& commonName, X509* issuer, long serial) {
  X509* cert = X509_new();
  X509_set_version(cert, 2);
  ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
  X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
  X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 86400);
  X509_set_pubkey(cert, key);
  X509_NAME* name = X509_get_subject_name(cert);
  X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName.c_str()), -1,
                             -1, 0);
  X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
  return cert;
}

}  // namespace

TestTls::TestTls(const std::string& dir) {
  caKey_ = EVP_EC_gen("P-256");
  caCert_ = MakeCert(caKey_, "Cragway Test CA", nullptr, serial_++);
  AddExtension(caCert_, caCert_, NID_basic_constraints, "critical,CA:TRUE");
  AddExtension(caCert_, caCert_, NID_key_usage, "critical,keyCertSign,cRLSign");
  AddExtension(caCert_, caCert_, NID_subject_key_identifier, "hash");
  X509_sign(caCert_, caKey_, EVP_sha256());

  caFile_ = dir + "/test-ca.pem";
  FILE* f = std::fopen(caFile_.c_str(), "w");
  if (!f) throw std::runtime_error("cannot write " + caFile_);
  PEM_write_X509(f, caCert_);
  std::fclose(f);
}

TestTls::~TestTls() {
  X509_free(caCert_);
  EVP_PKEY_free(caKey_);
}

SSL_CTX* TestTls::ServerContext(const std::vector<std::string>& names, bool trusted) {
  EVP_PKEY* key = EVP_EC_gen("P-256");
  X509* issuer = trusted ? caCert_ : nullptr;
  X509* cert = MakeCert(key, "Cragway Test Server", issuer, serial_++);
  std::string san;
  for (const std::string& n : names) san += (san.empty() ? "" : ",") + n;
  AddExtension(cert, issuer ? issuer : cert, NID_basic_constraints, "critical,CA:FALSE");
  AddExtension(cert, issuer ? issuer : cert, NID_ext_key_usage, "serverAuth");
  AddExtension(cert, issuer ? issuer : cert, NID_subject_alt_name, san);
  // Copies the CA's subject key identifier, which the constructor added; a self-signed leaf has
  // none to point at.
  if (issuer) AddExtension(cert, issuer, NID_authority_key_identifier, "keyid:always");
  X509_sign(cert, trusted ? caKey_ : key, EVP_sha256());

  SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
  SSL_CTX_use_certificate(ctx, cert);
  SSL_CTX_use_PrivateKey(ctx, key);
  // The context holds its own references to both, so these can go.
  X509_free(cert);
  EVP_PKEY_free(key);
  return ctx;
}

}  // namespace cragway::test
