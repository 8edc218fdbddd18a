// SHA-256 and MD5 from OpenSSL's libcrypto (EVP), which uses the processor's
// SHA instructions where it has them.
#include "digest/digest.h"

#include <openssl/evp.h>

struct HashState {
    EVP_MD_CTX *context = nullptr;
    std::size_t size = 0;
    ~HashState() { EVP_MD_CTX_free(context); }
};

void HashStateCloser::operator()(HashState *state) const {
    delete state;
}

Hash start_hash(DigestKind kind) {
    Hash hash(new HashState);
    const EVP_MD *type = kind == DigestKind::sha256 ? EVP_sha256() : EVP_md5();
    hash->context = EVP_MD_CTX_new();
    hash->size = kind == DigestKind::sha256 ? 32 : 16;
    if (!hash->context || EVP_DigestInit_ex(hash->context, type, nullptr) != 1)
        return nullptr;
    return hash;
}

bool add_to_hash(const Hash &hash, const unsigned char *bytes, std::size_t length) {
    return hash && EVP_DigestUpdate(hash->context, bytes, length) == 1;
}

Hash copy_hash(const Hash &hash) {
    if (!hash)
        return nullptr;
    Hash copy(new HashState);
    copy->context = EVP_MD_CTX_new();
    copy->size = hash->size;
    if (!copy->context || EVP_MD_CTX_copy_ex(copy->context, hash->context) != 1)
        return nullptr;
    return copy;
}

Finished finish_hash(const Hash &hash) {
    Finished out;
    unsigned int size = 0;
    if (!hash || EVP_DigestFinal_ex(hash->context, out.digest.bytes.data(), &size) != 1 ||
        size != hash->size)
        return out;
    out.digest.size = size;
    out.found = true;
    return out;
}
