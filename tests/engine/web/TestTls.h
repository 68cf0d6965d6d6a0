// Certificates made at test time with OpenSSL: a test CA (written to a PEM
// file for the client's extra-CA option) and server identities signed by it
// or by nobody.
#pragma once

#include <openssl/ssl.h>

#include <string>
#include <vector>

namespace cragway::test {

class TestTls {
 public:
  // Makes the CA and writes it to <dir>/test-ca.pem.
  explicit TestTls(const std::string& dir);
  ~TestTls();
  TestTls(const TestTls&) = delete;
  TestTls& operator=(const TestTls&) = delete;

  const std::string& caFile() const { return caFile_; }

  // A server context whose certificate names `names` ("DNS:…" / "IP:…"
  // entries of the subject alternative name), signed by the test CA, or
  // self-signed when `trusted` is false. The caller frees it.
  SSL_CTX* ServerContext(const std::vector<std::string>& names, bool trusted = true);

 private:
  EVP_PKEY* caKey_ = nullptr;
  X509* caCert_ = nullptr;
  std::string caFile_;
  long serial_ = 1;
};

}  // namespace cragway::test
