#include "SessionTickets.h"

#include "variant/Error.h"

#include <openssl/core_names.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>

#include <QString>

#include <cstring>
#include <mutex>

namespace harkel::server {

namespace {

thread_local const SessionTicketKeys *tCurrentKeys = nullptr;
int gContextIndex = -1;

bool SetMacKey(EVP_MAC_CTX *mac, const SessionTicketKeys &keys)
{
    char digest[] = "SHA256";
    const OSSL_PARAM params[] = {
        OSSL_PARAM_construct_octet_string(OSSL_MAC_PARAM_KEY, const_cast<unsigned char *>(keys.hmacKey.data()),
                                          keys.hmacKey.size()),
        OSSL_PARAM_construct_utf8_string(OSSL_MAC_PARAM_DIGEST, digest, 0), OSSL_PARAM_construct_end()};
    return EVP_MAC_CTX_set_params(mac, params) == 1;
}

// OpenSSL's ticket key callback. Issuing: 1 with the keys set, 0 when they
// cannot be (no ticket is issued, the connection goes on). Reading: 1 with
// the keys set, 0 for a ticket that is not ours (a full handshake follows),
// -1 when the keys cannot be set.
int TicketKeyCallback(SSL *ssl, unsigned char *keyName, unsigned char *iv, EVP_CIPHER_CTX *cipher, EVP_MAC_CTX *mac,
                      int encrypt)
{
    const auto *keys = static_cast<const SessionTicketKeys *>(SSL_CTX_get_ex_data(SSL_get_SSL_CTX(ssl), gContextIndex));
    if (!keys)
        return 0;
    const EVP_CIPHER *aes = EVP_aes_256_cbc();
    if (encrypt) {
        std::memcpy(keyName, keys->name.data(), keys->name.size());
        if (RAND_bytes(iv, EVP_CIPHER_get_iv_length(aes)) != 1 ||
            EVP_EncryptInit_ex(cipher, aes, nullptr, keys->aesKey.data(), iv) != 1 || !SetMacKey(mac, *keys))
            return 0;
        return 1;
    }
    if (std::memcmp(keyName, keys->name.data(), keys->name.size()) != 0)
        return 0;
    if (!SetMacKey(mac, *keys) || EVP_DecryptInit_ex(cipher, aes, nullptr, keys->aesKey.data(), iv) != 1)
        return -1;
    return 1;
}

// Called by OpenSSL for every new context, before it is configured. Only
// server-side contexts made on a thread inside a TicketScope are touched.
void OnNewContext(void *parent, void *, CRYPTO_EX_DATA *data, int index, long, void *)
{
    auto *context = static_cast<SSL_CTX *>(parent);
    if (!tCurrentKeys || !context || SSL_CTX_get_ssl_method(context) != TLS_server_method())
        return;
    CRYPTO_set_ex_data(data, index, const_cast<SessionTicketKeys *>(tCurrentKeys));
    SSL_CTX_set_tlsext_ticket_key_evp_cb(context, TicketKeyCallback);
}

void InstallHook()
{
    static std::once_flag once;
    std::call_once(once, [] {
        gContextIndex = CRYPTO_get_ex_new_index(CRYPTO_EX_INDEX_SSL_CTX, 0, nullptr, OnNewContext, nullptr, nullptr);
    });
}

} // namespace

SessionTicketKeys::SessionTicketKeys()
{
    if (RAND_bytes(name.data(), int(name.size())) != 1 || RAND_priv_bytes(aesKey.data(), int(aesKey.size())) != 1 ||
        RAND_priv_bytes(hmacKey.data(), int(hmacKey.size())) != 1)
        throw Error(QStringLiteral("no random bytes for the TLS session ticket keys"));
    InstallHook();
}

SessionTicketKeys::~SessionTicketKeys()
{
    OPENSSL_cleanse(aesKey.data(), aesKey.size());
    OPENSSL_cleanse(hmacKey.data(), hmacKey.size());
}

TicketScope::TicketScope(const SessionTicketKeys &keys)
{
    tCurrentKeys = gContextIndex >= 0 ? &keys : nullptr;
}

TicketScope::~TicketScope()
{
    tCurrentKeys = nullptr;
}

} // namespace harkel::server
