/*
 * Encrypts short texts with a per-user secret key kept in a file, using libsodium's authenticated
 * secretbox. Sealing loads the key, creating it on first use, and returns a prefix followed by the
 * base64 of nonce and ciphertext. Unsealing takes the same steps backwards but never creates a
 * key, and gives nullopt for every kind of failure. Both wipe the key bytes once the cipher call
 * is done.
 */
#include "platform/data_protection.h"

#include <sodium.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "platform/base64.h"

namespace platform {
namespace {

namespace fs = std::filesystem;

struct Key {
    bool ok = false;
    unsigned char bytes[crypto_secretbox_KEYBYTES]{};
    std::string error;
};

fs::path key_file_path() {
    const char* config = std::getenv("XDG_CONFIG_HOME");
    fs::path base;
    // Only an absolute path counts: a relative value such as "conf" would make the key's place
    // depend on the current directory, so it falls through to HOME.
    if (config != nullptr && config[0] == '/') {
        base = config;
    } else {
        const char* home = std::getenv("HOME");
        base = fs::path(home != nullptr ? home : "/") / ".config";
    }
    return base / "quorvane" / "seal.key";
}

Key failure(std::string error) {
    Key key;
    key.error = std::move(error);
    return key;
}

Key read_key(int fd) {
    struct stat info {};
    // Checked on the open descriptor, not the path, so the file examined is the very one that gets
    // read.
    if (fstat(fd, &info) != 0) return failure(std::strerror(errno));
    // A key that others can read protects nothing.
    if ((info.st_mode & 077) != 0 || info.st_uid != geteuid())
        return failure("key file is readable by other users");
    Key key;
    std::size_t got = 0;
    // A read may return fewer bytes than asked for, so it goes on until the array is full. End of
    // file before that is an error; bytes beyond the key's length are ignored.
    while (got < sizeof key.bytes) {
        const ssize_t n = read(fd, key.bytes + got, sizeof key.bytes - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return failure(n < 0 ? std::strerror(errno) : "key file is too short");
        got += static_cast<std::size_t>(n);
    }
    key.ok = true;
    return key;
}

// Opens the user's key, creating it on first use when `create` is set.
Key load_key(bool create) {
    if (sodium_init() < 0) return failure("libsodium could not be initialised");
    const fs::path path = key_file_path();
    // O_NOFOLLOW makes a symbolic link in the last place fail with ELOOP, which is not ENOENT, so
    // no key is created over it either.
    int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0 && errno == ENOENT && create) {
        std::error_code ec;
        fs::create_directories(path.parent_path(), ec);
        if (ec) return failure(ec.message());
        // A name of its own: a second tool starting at the same moment must not
        // truncate a key that the first has already linked into place.
        std::string tmp = path.string() + ".XXXXXX";
        const int out = mkostemp(tmp.data(), O_CLOEXEC);  // created 0600
        if (out < 0) return failure(std::strerror(errno));
        unsigned char bytes[crypto_secretbox_KEYBYTES];
        crypto_secretbox_keygen(bytes);
        // Flushed before link() gives the file its final name, so that name does not appear ahead
        // of the key's content.
        const bool written = write(out, bytes, sizeof bytes) == static_cast<ssize_t>(sizeof bytes) &&
                             fsync(out) == 0;
        // close() below may overwrite errno, so the cause is kept here.
        const int write_errno = errno;
        close(out);
        sodium_memzero(bytes, sizeof bytes);
        // link() fails when another process created the key meanwhile; theirs wins.
        if (!written || (link(tmp.c_str(), path.c_str()) != 0 && errno != EEXIST)) {
            const int err = written ? errno : write_errno;
            unlink(tmp.c_str());
            return failure(std::strerror(err));
        }
        unlink(tmp.c_str());
        // Opened by its final name rather than reusing the bytes made above: if another process
        // won, its key is the one to use.
        fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    }
    if (fd < 0) return failure(std::strerror(errno));
    Key key = read_key(fd);
    close(fd);
    return key;
}

}  // namespace

SealResult seal(std::string_view text) {
    SealResult result;
    Key key = load_key(true);
    if (!key.ok) {
        result.error = key.error;
        return result;
    }
    // Layout: nonce, then MAC, then ciphertext as long as the text. With a 24-byte nonce and a
    // 16-byte MAC, a 5-byte text gives a box of 45 bytes.
    std::string box(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES + text.size(), '\0');
    auto* nonce = reinterpret_cast<unsigned char*>(box.data());
    // A nonce must not repeat under one key. A fresh random one each time also makes two seals of
    // the same text differ.
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char*>(text.data()), text.size(), nonce,
                          key.bytes);
    sodium_memzero(key.bytes, sizeof key.bytes);
    result.ok = true;
    result.sealed = std::string(SEALED_PREFIX) + base64_encode(box);
    return result;
}

std::optional<std::string> unseal(std::string_view sealed) {
    if (!looks_sealed(sealed)) return std::nullopt;
    const auto box = base64_decode(sealed.substr(SEALED_PREFIX.size()));
    // The smallest valid box seals an empty text. Anything shorter would make the unsigned
    // subtractions below wrap round to a huge size.
    if (!box || box->size() < crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES)
        return std::nullopt;
    // A newly made key could not open text sealed under an earlier one, so a missing key is simply
    // a failure here.
    Key key = load_key(false);
    if (!key.ok) return std::nullopt;
    const auto* nonce = reinterpret_cast<const unsigned char*>(box->data());
    const std::size_t cipher_size = box->size() - crypto_secretbox_NONCEBYTES;
    std::string plain(cipher_size - crypto_secretbox_MACBYTES, '\0');
    const int rc = crypto_secretbox_open_easy(reinterpret_cast<unsigned char*>(plain.data()),
                                              nonce + crypto_secretbox_NONCEBYTES, cipher_size,
                                              nonce, key.bytes);
    sodium_memzero(key.bytes, sizeof key.bytes);
    // The MAC did not match: the box was altered or sealed with another key, so nothing of `plain`
    // is handed out.
    if (rc != 0) return std::nullopt;
    return plain;
}

}  // namespace platform
