#include "data/qv_dat_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <string>

#include "data/qv_dat_folder.h"

qv_dat_file::qv_dat_file(qv_scr_object* owner)
    : m_owner(owner), m_file(nullptr), m_size(0), m_modificationTime(0), m_creationTime(0),
      m_isDirectory(0), m_grabCount(0), m_exists(0), m_descriptor(-1), m_users(nullptr) {}

qv_dat_file::~qv_dat_file() {
    Close();
    Delete();
    delete m_users;
}

qv_list<qv_scr_object>& qv_dat_file::Users() {
    if (!m_users) m_users = new qv_list<qv_scr_object>();
    return *m_users;
}

qv_dat_folder_base* qv_dat_file::Folder() { return dynamic_cast<qv_dat_folder_base*>(m_owner); }

// An empty path keeps the stored one; facts change only when stat succeeds.
int qv_dat_file::Path(qv_string const& path) {
    char const* text = path;
    if (!text || !*text) {
        m_exists = 1;
        return 1;
    }
    m_path = path;
    m_path.Rstrip('/');
    struct stat facts;
    if (stat((char const*)m_path, &facts) != 0) {
        m_exists = 0;
        return 0;
    }
    Facts(facts);
    return 1;
}

void qv_dat_file::Facts(struct stat const& facts) {
    if (S_ISDIR(facts.st_mode)) {
        m_size = 0;
        m_isDirectory = 1;
    } else {
        m_size = (unsigned int)facts.st_size;
        m_isDirectory = 0;
    }
    m_modificationTime = (unsigned int)facts.st_mtime;
    m_creationTime = (unsigned int)facts.st_ctime;
    m_exists = 1;
}

// A file opened for reading is a bare descriptor until something wants it as a stream: loaders
// that take the whole file read it with one system call, and its facts come from the open file,
// which spares a look-up of the path. Only a failed open goes the long way, where a missing file,
// a directory and running out of handles tell apart. When the process is out of handles, purging
// the folder closes the unheld files; this file is held meanwhile so that it survives its own
// folder's purge.
int qv_dat_file::Open(qv_string const& path) {
    Close();
    char const* text = path;
    if (text && *text) {
        m_path = path;
        m_path.Rstrip('/');
        int descriptor = ::open((char const*)m_path, O_RDONLY);
        struct stat facts;
        if (descriptor >= 0 && fstat(descriptor, &facts) == 0) {
            Facts(facts);
            if (!m_isDirectory) {
                m_descriptor = descriptor;
                return 1;
            }
            ::close(descriptor);
            return 0;
        }
        if (descriptor >= 0) ::close(descriptor);
    }
    if (!Path(path) || m_isDirectory) return 0;
    char const* stored = m_path;
    if (!stored || !*stored) return 0;
    m_file = std::fopen(stored, "rb");
    if (m_file) return 1;
    qv_dat_folder_base* folder = Folder();
    if (!folder) return 0;
    ++m_grabCount;
    folder->Purge();
    --m_grabCount;
    m_file = std::fopen((char const*)m_path, "rb");
    return m_file ? 1 : 0;
}

FILE* qv_dat_file::Stream() {
    if (!m_file && m_descriptor >= 0) {
        m_file = fdopen(m_descriptor, "rb");
        if (m_file) m_descriptor = -1;
    }
    return m_file;
}

int qv_dat_file::Create(qv_string const& path) {
    Close();
    Path(path);
    char const* stored = m_path;
    if (stored && *stored) {
        m_file = std::fopen(stored, "wb+");
        if (!m_file) {
            if (qv_dat_folder_base* folder = Folder()) {
                folder->CreateDir(m_path, true);
            } else {
                std::string prefix;
                for (char const* c = stored; *c; ++c) {
                    if (*c == '/') mkdir(prefix.c_str(), 0777);
                    prefix += *c;
                }
            }
            m_file = std::fopen(stored, "wb+");
        }
    }
    m_exists = m_file ? 1 : 0;
    return m_exists;
}

// freopen closes the old stream even when it fails, so its result replaces the handle.
void qv_dat_file::Clear() {
    if (Stream())
        m_file = std::freopen((char const*)m_path, "wb+", m_file);
    else
        Create(m_path);
}

int qv_dat_file::Close() {
    if (m_descriptor >= 0) {
        int result = ::close(m_descriptor);
        m_descriptor = -1;
        return result;
    }
    if (!m_file) return 0;
    int result = std::fclose(m_file);
    m_file = nullptr;
    return result;
}

unsigned int qv_dat_file::Read(void* buffer, unsigned int n) {
    FILE* stream = Stream();
    if (!stream) return 0;
    unsigned int done = 0;
    while (done < n) {
        size_t got = std::fread(static_cast<char*>(buffer) + done, 1, n - done, stream);
        if (got == 0) break;
        done += (unsigned int)got;
    }
    return done;
}

// A file that is still a bare descriptor has nothing buffered: the bytes come straight from it.
unsigned int qv_dat_file::ReadWhole(void* buffer, unsigned int n) {
    if (m_descriptor < 0) return Read(buffer, n);
    unsigned int done = 0;
    while (done < n) {
        ssize_t got = ::read(m_descriptor, static_cast<char*>(buffer) + done, n - done);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        done += (unsigned int)got;
    }
    return done;
}

int qv_dat_file::Write(void const* data, unsigned long n) {
    FILE* stream = Stream();
    if (!stream) return 0;
    return (int)std::fwrite(data, 1, n, stream);
}

qv_dat_file::operator char*() {
    char* buffer = new char[m_size + 1]();
    Read(buffer, m_size);
    return buffer;
}

int qv_dat_file::Read(qv_string& text) {
    text = "";
    char* buffer = *this;
    text.Append(buffer, m_size);
    delete[] buffer;
    return (int)m_size;
}

// Renames on disk when the file exists there; the name and path change only on success.
int qv_dat_file::Name(qv_string const& name) {
    qv_dat_folder_base* folder = Folder();
    qv_string target = folder ? folder->Path() : qv_string("");
    target += name;
    if (m_exists == 1) {
        Close();
        if (std::rename((char const*)m_path, (char const*)target) != 0) return 0;
        qv_scr_object::Name(name);
        Path(target);
        return 1;
    }
    qv_scr_object::Name(name);
    Path(target);
    return 1;
}

// The path and the facts are left to Load when the kind's Load opens the file first thing,
// which a folder's Load always runs next: they would be replaced before anybody read them.
void qv_dat_file::NameNew(qv_string const& name) {
    if (m_exists == 1 || !LoadFindsFacts()) {
        Name(name);
        return;
    }
    qv_scr_object::Name(name);
}

// Both times are compared as the 32-bit values the file keeps.
int qv_dat_file::IsPosterior(qv_string const& other) {
    struct stat facts;
    if (stat((char const*)other, &facts) != 0) return 1;
    return m_modificationTime > (unsigned int)facts.st_mtime ? 1 : 0;
}

qv_scr_object* qv_dat_file::Grab(qv_scr_object* user) {
    ++m_grabCount;
    Users().Add(user);
    return user;
}

void qv_dat_file::Drop(qv_scr_object* user) {
    --m_grabCount;
    if (m_users) m_users->Rem(user);
}

void qv_dat_file::LiveUpdate(qv_dat_code* code) {
    if (!m_users) return;
    for (unsigned int i = m_users->Count(); i-- > 0;) {
        qv_scr_object* user = m_users->Get(i);
        if (!user) continue;
        user->LiveUpdate(code);
        user->m_resume = true;
    }
}
