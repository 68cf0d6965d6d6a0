/*
 * Encodes, signs and checks compact tokens of the form header.payload.signature on top of OpenSSL.
 * SigningKey holds one RSA key, loaded or made by LoadOrCreate, and derives its key id from the
 * public half; Sign writes that id into each header and Verify insists on finding it there.
 * SplitJws and VerifyRs256 do the same job in two steps for a key that arrives as a JWK. In both
 * directions the signature covers the encoded text, not the JSON behind it, so that text must
 * reach OpenSSL exactly as it was sent.
 */
#include "server/Jwt.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <stdexcept>
#include <vector>

#include <openssl/bio.h>
#include <openssl/bn.h>
#include <openssl/core_names.h>
#include <openssl/evp.h>
#include <openssl/param_build.h>
#include <openssl/pem.h>
#include <openssl/rsa.h>
#include <openssl/sha.h>
#include <openssl/x509.h>

namespace cragway::server {

namespace {

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Big-endian and without leading zero bytes, the form a JWK wants for "n" and "e"; a 2048-bit
// modulus gives 256 bytes.
std::string BignumBytes(const BIGNUM* n) {
  std::string out(static_cast<size_t>(BN_num_bytes(n)), '\0');
  BN_bn2bin(n, reinterpret_cast<unsigned char*>(out.data()));
  return out;
}

struct PkeyFree {
  void operator()(EVP_PKEY* k) const { EVP_PKEY_free(k); }
};

}  // namespace

// Collects bits in `acc` and emits a character for each six, without "=" padding. The single byte
// "M" (77) gives 77 >> 2 = 19, "T", and the two bits left over are shifted up by four to 16, "Q":
// "TQ". Old bits that overflow out of `acc` were already written.
std::string Base64Url(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() * 4 + 2) / 3);
  uint32_t acc = 0;
  int bits = 0;
  for (unsigned char c : bytes) {
    acc = (acc << 8) | c;
    bits += 8;
    while (bits >= 6) {
      bits -= 6;
      out.push_back(kAlphabet[(acc >> bits) & 63]);
    }
  }
  if (bits > 0) out.push_back(kAlphabet[(acc << (6 - bits)) & 63]);
  return out;
}

// The reverse of Base64Url: four characters make three bytes. Padding, line breaks and the "+" and
// "/" of plain base64 have no value here and refuse the whole text.
std::optional<std::string> FromBase64Url(std::string_view text) {
  std::string out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : text) {
    int v = c >= 'A' && c <= 'Z'   ? c - 'A'
            : c >= 'a' && c <= 'z' ? c - 'a' + 26
            : c >= '0' && c <= '9' ? c - '0' + 52
            : c == '-'             ? 62
            : c == '_'             ? 63
                                   : -1;
    if (v < 0) return std::nullopt;
    acc = (acc << 6) | static_cast<uint32_t>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back(static_cast<char>((acc >> bits) & 0xff));
    }
  }
  // Five characters carry 30 bits: three bytes and six bits over, which no byte sequence encodes
  // to. Two or four bits over are the normal end of a text.
  if (bits >= 6) return std::nullopt;  // a lone character cannot end a text
  return out;
}

std::string Sha256(std::string_view bytes) {
  unsigned char digest[SHA256_DIGEST_LENGTH];
  SHA256(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(), digest);
  return std::string(reinterpret_cast<char*>(digest), sizeof digest);
}

// Exactly two dots are required, and the size cap comes before any decoding. `signedInput` is a
// view into `token`, so the caller must keep the token's text alive as long as it uses the parts.
// No signature is checked here; the claims prove nothing until VerifyRs256 has accepted them.
std::optional<JwsParts> SplitJws(std::string_view token) {
  if (token.size() > 16384) return std::nullopt;
  const size_t a = token.find('.');
  const size_t b = a == std::string_view::npos ? a : token.find('.', a + 1);
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos) return std::nullopt;
  auto header = FromBase64Url(token.substr(0, a));
  auto payload = FromBase64Url(token.substr(a + 1, b - a - 1));
  auto signature = FromBase64Url(token.substr(b + 1));
  if (!header || !payload || !signature) return std::nullopt;
  JwsParts out;
  out.header = nlohmann::json::parse(*header, nullptr, false);
  out.claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!out.header.is_object() || !out.claims.is_object()) return std::nullopt;
  out.signedInput = token.substr(0, b);
  out.signature = std::move(*signature);
  return out;
}

bool VerifyRs256(const nlohmann::json& jwk, std::string_view input, std::string_view signature) {
  if (!jwk.is_object() || jwk.value("kty", "") != "RSA" || !jwk["n"].is_string() || !jwk["e"].is_string())
    return false;
  auto n = FromBase64Url(jwk["n"].get<std::string>());
  auto e = FromBase64Url(jwk["e"].get<std::string>());
  // Keys under 2048 bits are too weak to trust.
  if (!n || !e || n->size() < 256 || n->size() > 1024 || e->empty() || e->size() > 8) return false;
  // From here on there is no early return: the raw OpenSSL objects are released together at the
  // end, and the free functions accept the nulls that a failed step leaves behind.
  BIGNUM* bn = BN_bin2bn(reinterpret_cast<const unsigned char*>(n->data()), static_cast<int>(n->size()), nullptr);
  BIGNUM* be = BN_bin2bn(reinterpret_cast<const unsigned char*>(e->data()), static_cast<int>(e->size()), nullptr);
  OSSL_PARAM_BLD* bld = OSSL_PARAM_BLD_new();
  OSSL_PARAM* params = nullptr;
  EVP_PKEY* pkey = nullptr;
  EVP_PKEY_CTX* kctx = nullptr;
  // Each step needs the one before it, and && stops at the first failure, so `pkey` is used below
  // only when the whole chain succeeded.
  bool ok = bn && be && bld && OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_N, bn) == 1 &&
            OSSL_PARAM_BLD_push_BN(bld, OSSL_PKEY_PARAM_RSA_E, be) == 1 &&
            (params = OSSL_PARAM_BLD_to_param(bld)) != nullptr &&
            (kctx = EVP_PKEY_CTX_new_from_name(nullptr, "RSA", nullptr)) != nullptr &&
            EVP_PKEY_fromdata_init(kctx) == 1 && EVP_PKEY_fromdata(kctx, &pkey, EVP_PKEY_PUBLIC_KEY, params) == 1;
  if (ok) {
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, pkey) == 1 &&
         EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature.data()), signature.size(),
                          reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    EVP_MD_CTX_free(ctx);
  }
  EVP_PKEY_free(pkey);
  EVP_PKEY_CTX_free(kctx);
  OSSL_PARAM_free(params);
  OSSL_PARAM_BLD_free(bld);
  BN_free(bn);
  BN_free(be);
  return ok;
}

struct SigningKey::Key {
  std::unique_ptr<EVP_PKEY, PkeyFree> pkey;
};

// The key id is the first 16 base64url characters (96 bits) of the SHA-256 of the DER public key.
// It depends on the key alone, so a key reloaded from its file keeps its id and tokens signed
// before a restart still match in Verify.
SigningKey::SigningKey(std::unique_ptr<Key> key) : key_(std::move(key)) {
  unsigned char* der = nullptr;
  int n = i2d_PUBKEY(key_->pkey.get(), &der);
  if (n <= 0) throw std::runtime_error("the sign-in key has no public part");
  kid_ = Base64Url(Sha256(std::string_view(reinterpret_cast<char*>(der), static_cast<size_t>(n)))).substr(0, 16);
  OPENSSL_free(der);
}

// Defined here because destroying the unique_ptr needs the complete Key, which the header only
// declares.
SigningKey::~SigningKey() = default;

// A file that opens but holds no RSA key is an error, not a reason to make a new one: a silent
// replacement would invalidate the tokens already signed.
std::unique_ptr<SigningKey> SigningKey::LoadOrCreate(const std::string& path) {
  auto key = std::make_unique<Key>();
  if (!path.empty()) {
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
      key->pkey.reset(PEM_read_PrivateKey(f, nullptr, nullptr, nullptr));
      std::fclose(f);
      if (!key->pkey || EVP_PKEY_get_base_id(key->pkey.get()) != EVP_PKEY_RSA)
        throw std::runtime_error("the sign-in key " + path + " is not an RSA private key in PEM");
      return std::unique_ptr<SigningKey>(new SigningKey(std::move(key)));
    }
  }
  key->pkey.reset(EVP_RSA_gen(2048));
  if (!key->pkey) throw std::runtime_error("no sign-in key could be made");
  if (!path.empty()) {
    // Made once and kept: only this user may read it.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    // O_EXCL makes this fail when the file already exists, for example when it could not be opened
    // for reading above or another process has just made it, so an existing key is not
    // overwritten.
    if (fd < 0) throw std::runtime_error("the sign-in key " + path + " cannot be created");
    FILE* f = fdopen(fd, "wb");
    bool ok = f && PEM_write_PrivateKey(f, key->pkey.get(), nullptr, nullptr, 0, nullptr, nullptr) == 1;
    // Closing flushes the buffer and can fail on a full disk, so its result counts. fclose also
    // closes `fd`; the descriptor is closed directly only when fdopen gave no stream.
    if (f) ok = std::fclose(f) == 0 && ok;
    else ::close(fd);
    if (!ok) {
      ::unlink(path.c_str());
      // The partial file has been removed by now; left in place, it would make the next start fail
      // as an invalid key.
      throw std::runtime_error("the sign-in key " + path + " cannot be written");
    }
  }
  return std::unique_ptr<SigningKey>(new SigningKey(std::move(key)));
}

nlohmann::ordered_json SigningKey::PublicJwk() const {
  BIGNUM* n = nullptr;
  BIGNUM* e = nullptr;
  EVP_PKEY_get_bn_param(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_N, &n);
  EVP_PKEY_get_bn_param(key_->pkey.get(), OSSL_PKEY_PARAM_RSA_E, &e);
  nlohmann::ordered_json jwk{{"kty", "RSA"}, {"use", "sig"}, {"alg", "RS256"}, {"kid", kid_}};
  // Only the public numbers leave the object. The usual exponent 65537 is the bytes 01 00 01 and
  // becomes "AQAB".
  jwk["n"] = n ? Base64Url(BignumBytes(n)) : "";
  jwk["e"] = e ? Base64Url(BignumBytes(e)) : "";
  BN_free(n);
  BN_free(e);
  return jwk;
}

std::string SigningKey::Sign(const nlohmann::ordered_json& claims) const {
  nlohmann::ordered_json header{{"alg", "RS256"}, {"typ", "JWT"}, {"kid", kid_}};
  const std::string input = Base64Url(header.dump()) + "." + Base64Url(claims.dump());
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  size_t length = 0;
  std::string signature;
  // The first EVP_DigestSign, with no buffer, asks for the largest possible length; the second
  // signs and sets the real one, to which the text is cut. A 2048-bit key gives 256 bytes, or 342
  // characters in the token.
  bool ok = ctx && EVP_DigestSignInit(ctx, nullptr, EVP_sha256(), nullptr, key_->pkey.get()) == 1 &&
            EVP_DigestSign(ctx, nullptr, &length, reinterpret_cast<const unsigned char*>(input.data()),
                           input.size()) == 1;
  if (ok) {
    signature.resize(length);
    ok = EVP_DigestSign(ctx, reinterpret_cast<unsigned char*>(signature.data()), &length,
                        reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
    signature.resize(length);
  }
  EVP_MD_CTX_free(ctx);
  if (!ok) throw std::runtime_error("a token could not be signed");
  return input + "." + Base64Url(signature);
}

// Checks the cheap things first: size, shape, algorithm and key id, then the signature. The
// payload is parsed as claims only after the signature holds. Expiry, issuer and audience are left
// to the caller, as CheckIdToken does.
std::optional<nlohmann::json> SigningKey::Verify(std::string_view token) const {
  if (token.size() > 16384) return std::nullopt;
  const size_t a = token.find('.');
  const size_t b = a == std::string_view::npos ? a : token.find('.', a + 1);
  if (b == std::string_view::npos || token.find('.', b + 1) != std::string_view::npos) return std::nullopt;
  auto header = FromBase64Url(token.substr(0, a));
  auto payload = FromBase64Url(token.substr(a + 1, b - a - 1));
  auto signature = FromBase64Url(token.substr(b + 1));
  if (!header || !payload || !signature) return std::nullopt;
  auto h = nlohmann::json::parse(*header, nullptr, false);
  // Only our one algorithm: "none" or a symmetric one named by the token
  // is never taken.
  if (!h.is_object() || h.value("alg", "") != "RS256" || h.value("kid", "") != kid_) return std::nullopt;
  const std::string_view input = token.substr(0, b);
  EVP_MD_CTX* ctx = EVP_MD_CTX_new();
  bool ok = ctx && EVP_DigestVerifyInit(ctx, nullptr, EVP_sha256(), nullptr, key_->pkey.get()) == 1 &&
            EVP_DigestVerify(ctx, reinterpret_cast<const unsigned char*>(signature->data()), signature->size(),
                             reinterpret_cast<const unsigned char*>(input.data()), input.size()) == 1;
  EVP_MD_CTX_free(ctx);
  if (!ok) return std::nullopt;
  auto claims = nlohmann::json::parse(*payload, nullptr, false);
  if (!claims.is_object()) return std::nullopt;
  return claims;
}

}  // namespace cragway::server
