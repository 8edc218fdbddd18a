// SHA-256 and MD5 from Windows CNG (BCrypt), part of every Windows since
// Vista: dorvane.exe needs no DLL of its own for them.
#include "digest/digest.h"

#include <windows.h>

#include <bcrypt.h>

namespace {

bool ok(NTSTATUS status) {
    return status >= 0;
}

} // namespace

struct HashState {
    BCRYPT_ALG_HANDLE algorithm = nullptr;
    BCRYPT_HASH_HANDLE handle = nullptr;
    std::size_t size = 0;
    ~HashState() {
        if (handle)
            BCryptDestroyHash(handle);
        if (algorithm)
            BCryptCloseAlgorithmProvider(algorithm, 0);
    }
};

void HashStateCloser::operator()(HashState *state) const {
    delete state;
}

namespace {

// Each state opens its own provider, so a copy outlives the hash it came from.
bool open_provider(HashState &state, DigestKind kind) {
    const wchar_t *name =
        kind == DigestKind::sha256 ? BCRYPT_SHA256_ALGORITHM : BCRYPT_MD5_ALGORITHM;
    state.size = kind == DigestKind::sha256 ? 32 : 16;
    return ok(BCryptOpenAlgorithmProvider(&state.algorithm, name, nullptr, 0));
}

} // namespace

Hash start_hash(DigestKind kind) {
    Hash hash(new HashState);
    if (!open_provider(*hash, kind) ||
        !ok(BCryptCreateHash(hash->algorithm, &hash->handle, nullptr, 0, nullptr, 0, 0)))
        return nullptr;
    return hash;
}

bool add_to_hash(const Hash &hash, const unsigned char *bytes, std::size_t length) {
    if (!hash)
        return false;
    // CNG counts in ULONG: a larger block goes in steps.
    constexpr std::size_t STEP = 1u << 30;
    while (length > 0) {
        const std::size_t step = length < STEP ? length : STEP;
        if (!ok(BCryptHashData(hash->handle, const_cast<PUCHAR>(bytes), static_cast<ULONG>(step),
                               0)))
            return false;
        bytes += step;
        length -= step;
    }
    return true;
}

Hash copy_hash(const Hash &hash) {
    if (!hash)
        return nullptr;
    Hash copy(new HashState);
    copy->size = hash->size;
    DigestKind kind = hash->size == 32 ? DigestKind::sha256 : DigestKind::md5;
    if (!open_provider(*copy, kind) ||
        !ok(BCryptDuplicateHash(hash->handle, &copy->handle, nullptr, 0, 0)))
        return nullptr;
    return copy;
}

Finished finish_hash(const Hash &hash) {
    Finished out;
    if (!hash || !ok(BCryptFinishHash(hash->handle, out.digest.bytes.data(),
                                      static_cast<ULONG>(hash->size), 0)))
        return out;
    out.digest.size = hash->size;
    out.found = true;
    return out;
}
