// SHA-256 and MD5 from OpenSSL's libcrypto (EVP), which uses the processor's
// SHA instructions where it has them. The library is loaded the first time a
// digest is asked for, not with the program: loading it touches nearly 2 MiB
// of pages, which a split or join that takes no digest has no use for.
#include "digest/digest.h"

#include <dlfcn.h>
#include <openssl/evp.h>
#include <openssl/opensslv.h>

namespace {

#define DORVANE_TEXT(x) #x
#define DORVANE_SONAME(version) "libcrypto.so." DORVANE_TEXT(version)

// The calls of libcrypto this layer makes, found once it is loaded.
struct Crypto {
    bool found = false;
    decltype(&EVP_MD_CTX_new) context_new = nullptr;
    decltype(&EVP_MD_CTX_free) context_free = nullptr;
    decltype(&EVP_MD_CTX_copy_ex) context_copy = nullptr;
    decltype(&EVP_sha256) sha256 = nullptr;
    decltype(&EVP_md5) md5 = nullptr;
    decltype(&EVP_DigestInit_ex) init = nullptr;
    decltype(&EVP_DigestUpdate) update = nullptr;
    decltype(&EVP_DigestFinal_ex) final = nullptr;
};

template <typename Call> bool find(void *library, const char *name, Call &call) {
    call = reinterpret_cast<Call>(::dlsym(library, name));
    return call != nullptr;
}

// Loads the libcrypto this program was built against (its soname, from the
// headers); `found` is false when it is not there or lacks a call. The
// library stays loaded until the process ends.
Crypto load_crypto() {
    Crypto crypto;
    void *library = ::dlopen(DORVANE_SONAME(OPENSSL_SHLIB_VERSION), RTLD_NOW | RTLD_LOCAL);
    if (!library)
        return crypto;
    crypto.found = find(library, "EVP_MD_CTX_new", crypto.context_new) &&
                   find(library, "EVP_MD_CTX_free", crypto.context_free) &&
                   find(library, "EVP_MD_CTX_copy_ex", crypto.context_copy) &&
                   find(library, "EVP_sha256", crypto.sha256) &&
                   find(library, "EVP_md5", crypto.md5) &&
                   find(library, "EVP_DigestInit_ex", crypto.init) &&
                   find(library, "EVP_DigestUpdate", crypto.update) &&
                   find(library, "EVP_DigestFinal_ex", crypto.final);
    return crypto;
}

// The library, loaded on the first call: one process, one library.
const Crypto &crypto() {
    static const Crypto loaded = load_crypto();
    return loaded;
}

} // namespace

struct HashState {
    EVP_MD_CTX *context = nullptr;
    std::size_t size = 0;
    ~HashState() {
        if (context)
            crypto().context_free(context);
    }
};

void HashStateCloser::operator()(HashState *state) const {
    delete state;
}

Hash start_hash(DigestKind kind) {
    const Crypto &library = crypto();
    if (!library.found)
        return nullptr;
    Hash hash(new HashState);
    const EVP_MD *type = kind == DigestKind::sha256 ? library.sha256() : library.md5();
    hash->context = library.context_new();
    hash->size = kind == DigestKind::sha256 ? 32 : 16;
    if (!hash->context || library.init(hash->context, type, nullptr) != 1)
        return nullptr;
    return hash;
}

bool add_to_hash(const Hash &hash, const unsigned char *bytes, std::size_t length) {
    return hash && crypto().update(hash->context, bytes, length) == 1;
}

Hash copy_hash(const Hash &hash) {
    if (!hash)
        return nullptr;
    Hash copy(new HashState);
    copy->context = crypto().context_new();
    copy->size = hash->size;
    if (!copy->context || crypto().context_copy(copy->context, hash->context) != 1)
        return nullptr;
    return copy;
}

Finished finish_hash(const Hash &hash) {
    Finished out;
    unsigned int size = 0;
    if (!hash || crypto().final(hash->context, out.digest.bytes.data(), &size) != 1 ||
        size != hash->size)
        return out;
    out.digest.size = size;
    out.found = true;
    return out;
}
