#include "data/qv_dat_crypto.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "core/qv_recorder.h"
#include "core/qv_string.h"
#include "data/qv_dat_file.h"
#include "data/qv_dat_folder.h"
#include "data/qv_dat_log.h"
#include "desktop/settings.h"

qv_dat_crypto::qv_dat_crypto() {
    uint8_t key[5];
    std::string const text = desktop::Setting("cipher_key");
    if (ParseKey(text.c_str(), key)) Schedule(key);
}

qv_dat_crypto::qv_dat_crypto(uint8_t const key[5]) { Schedule(key); }

void qv_dat_crypto::Schedule(uint8_t const key[5]) {
    for (uint32_t i = 0; i < 256; ++i) m_state[i] = i;
    uint32_t j = 0;
    for (uint32_t i = 0; i < 256; ++i) {
        j = (j + m_state[i] + key[i % 5]) & 0xFF;
        uint32_t const t = m_state[i];
        m_state[i] = m_state[j];
        m_state[j] = t;
    }
    m_i = 0;
    m_j = 0;
    m_keyed = true;
}

void qv_dat_crypto::RC4(void* data, unsigned int length) {
    if (!m_keyed) return;
    uint8_t* bytes = static_cast<uint8_t*>(data);
    for (unsigned int n = 0; n < length; ++n) {
        m_i = (m_i + 1) & 0xFF;
        m_j = (m_j + m_state[m_i]) & 0xFF;
        uint32_t const t = m_state[m_i];
        m_state[m_i] = m_state[m_j];
        m_state[m_j] = t;
        bytes[n] ^= static_cast<uint8_t>(m_state[(m_state[m_i] + m_state[m_j]) & 0xFF]);
    }
}

bool qv_dat_crypto::ParseKey(char const* text, uint8_t key[5]) {
    if (!text) return false;
    for (int n = 0; n < 10; ++n) {
        char const c = text[n];
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return false;
        if (n % 2 == 0) key[n / 2] = static_cast<uint8_t>(digit << 4);
        else key[n / 2] = static_cast<uint8_t>(key[n / 2] | digit);
    }
    return text[10] == '\0';
}

namespace {

// Why no key stream could be made: the setting is missing, or is not 10 hexadecimal digits. The
// value itself is never written anywhere.
qv_string NoKeyReason() {
    if (desktop::Setting("cipher_key").empty()) return qv_string("no cipher_key setting");
    return qv_string("the cipher_key setting is malformed (10 hexadecimal digits expected)");
}

// Writes every byte, going on after short writes and interrupted calls.
bool WriteAll(int fd, unsigned char const* bytes, unsigned long length) {
    while (length > 0) {
        ssize_t const done = write(fd, bytes, length);
        if (done < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes += done;
        length -= static_cast<unsigned long>(done);
    }
    return true;
}

// The temporary files of a target are "." + base + "." + the writer's process id + "." + six
// characters. A writer killed during its save leaves its file behind; one whose process no longer
// runs is removed. Those of a running player that shares the folder are its saves in progress.
std::string TemporaryPrefix(std::string const& base) { return "." + base + "."; }

void RemoveOrphanedTemporaries(std::string const& dir, std::string const& base) {
    DIR* listing = opendir(dir.empty() ? "." : dir.c_str());
    if (!listing) return;
    std::string const prefix = TemporaryPrefix(base);
    pid_t const self = getpid();
    while (dirent* entry = readdir(listing)) {
        std::string const name = entry->d_name;
        if (name.compare(0, prefix.size(), prefix) != 0) continue;
        size_t const digits = name.find_first_not_of("0123456789", prefix.size());
        if (digits == prefix.size() || digits == std::string::npos || name[digits] != '.' ||
            name.size() != digits + 7)
            continue;
        long const writer = std::strtol(name.c_str() + prefix.size(), nullptr, 10);
        if (writer <= 0 || writer == self) continue;
        if (kill(pid_t(writer), 0) == 0 || errno != ESRCH) continue;
        unlink((dir + name).c_str());
    }
    closedir(listing);
}

}  // namespace

namespace qv {

int ReadEnciphered(qv_dat_file& file, qv_string const& path, qv_string& text,
                   qv_string const& label) {
    text.Set("", 0);
    qv_dat_crypto crypto;
    if (!crypto.Keyed()) {
        qv::LogWrite(label + " not read: " + NoKeyReason() + "\n");
        return 0;
    }
    if (!file.Open(path)) return 0;
    unsigned int const size = file.Size();
    char* bytes = file;
    file.Close();
    crypto.RC4(bytes, size);
    text.Set(bytes, size);
    delete[] bytes;
    return 1;
}

int SaveEnciphered(qv_string const& path, qv_string const& text, qv_string const& label) {
    qv_dat_crypto crypto;
    if (!crypto.Keyed()) {
        qv::LogWrite(label + " not saved: " + NoKeyReason() + "\n");
        return 0;
    }
    char const* plain = text;
    std::string bytes(plain ? plain : "", plain ? text.Size() : 0);
    crypto.RC4(&bytes[0], static_cast<unsigned int>(bytes.size()));
    char const* target = path;
    if (!ReplaceFile(target ? target : "", bytes.data(), bytes.size())) {
        int const error = errno;
        char const* reason = std::strerror(error);
        qv::LogWrite(label + " not saved: " + reason + "\n");
        return 0;
    }
    return 1;
}

int ReplaceFile(char const* path, void const* data, unsigned long length) {
    std::string const target(path ? path : "");
    size_t const slash = target.rfind('/');
    std::string const dir = slash == std::string::npos ? std::string() : target.substr(0, slash + 1);
    std::string const base = slash == std::string::npos ? target : target.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") {
        errno = EISDIR;
        return 0;
    }
    if (!dir.empty()) qv_dat_folder_base::CreateDir(qv_string(dir.c_str()), true);
    RemoveOrphanedTemporaries(dir, base);
    // Hidden, so that a temporary file left by a crash is never listed as a file of the folder;
    // named with its writer, so that a later save can tell whether it is still being written.
    std::string temporary = dir + TemporaryPrefix(base) + std::to_string(getpid()) + ".XXXXXX";
    int const fd = mkstemp(&temporary[0]);
    if (fd < 0) return 0;
    Record("ReplaceFile temporary created");
    bool written = WriteAll(fd, static_cast<unsigned char const*>(data), length) && fsync(fd) == 0;
    int error = errno;
    if (close(fd) != 0 && written) {
        written = false;
        error = errno;
    }
    if (!written) {
        unlink(temporary.c_str());
        errno = error;
        return 0;
    }
    Record("ReplaceFile temporary written");
    if (rename(temporary.c_str(), target.c_str()) != 0) {
        error = errno;
        unlink(temporary.c_str());
        errno = error;
        return 0;
    }
    Record("ReplaceFile renamed");
    // The rename itself reaches the disk with the directory.
    int const dirFd = open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY);
    if (dirFd >= 0) {
        fsync(dirFd);
        close(dirFd);
    }
    return 1;
}

}  // namespace qv
