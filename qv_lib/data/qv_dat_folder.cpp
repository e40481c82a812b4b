/*
 * Resolves names against a folder's base path, checks and creates directories, and lists directory
 * contents for C++ callers and scripts. Path sets the base that FullPath puts before relative
 * names; OpenDir moves a separate current directory, which FileList and DirList follow and
 * FullPath does not. Paths are joined by plain concatenation, so the base and the directories
 * given to OpenDir need their closing slash, and DirList returns names in that form.
 */
#include "data/qv_dat_folder.h"

#include <dirent.h>
#include <sys/stat.h>
#include <sys/types.h>

#include <string>
#include <vector>

#include "core/qv_script.h"

qv_dat_folder_base::qv_dat_folder_base()
    : m_extensions(nullptr), m_extensionCount(0), m_owner(nullptr) {}

qv_dat_folder_base::~qv_dat_folder_base() { FreeExtensions(); }

int qv_dat_folder_base::IsAbsolute(qv_string const& name) {
    char const* text = name;
    return text && text[0] == '/';
}

// A name passes when it is not absolute and no part between slashes is exactly "..": "maps/a..b"
// passes, "maps/../x" does not. With oneFile set, "maps/x" fails too, for its slash. A null or
// empty name passes. The check works on the text alone, without looking at the disk.
int qv_dat_folder_base::IsConfined(qv_string const& name, bool oneFile) {
    char const* text = name;
    if (!text) return 1;
    if (text[0] == '/') return 0;
    if (oneFile && std::strchr(text, '/')) return 0;
    for (char const* part = text; *part;) {
        char const* end = std::strchr(part, '/');
        size_t length = end ? size_t(end - part) : std::strlen(part);
        if (length == 2 && part[0] == '.' && part[1] == '.') return 0;
        if (!end) break;
        part = end + 1;
    }
    return 1;
}

// Recursive: every directory before a '/' is made and failures are ignored, so the text after
// the last '/' (a file name) is never created.
int qv_dat_folder_base::CreateDir(qv_string const& path, bool recursive) {
    char const* text = path;
    if (!text) return recursive ? 1 : 0;
    if (!recursive) return mkdir(text, 0777) == 0;
    std::string prefix;
    for (char const* c = text; *c; ++c) {
        // For "/srv/cfg/a.txt" this makes "/srv" and then "/srv/cfg"; the empty prefix before a
        // leading slash is skipped.
        if (*c == '/' && !prefix.empty()) mkdir(prefix.c_str(), 0777);
        prefix += *c;
    }
    return 1;
}

void qv_dat_folder_base::Path(qv_string const& path) {
    // A relative current directory kept from the old base would be appended to the new one, so the
    // listings start again at the base.
    m_currentDir = "";
    CreateDir(path, true);
    m_path = path;
}

void qv_dat_folder_base::OpenDir(qv_string const& dir) {
    char const* text = dir;
    if (!text || !*text) {
        m_currentDir = "";
    } else if (IsAbsolute(dir)) {
        m_currentDir = dir;
    } else if (!(dir != "../")) {
        // Goes up one level: "maps/old/" loses its last slash and then "old", leaving "maps/". An
        // empty current directory stays empty.
        char const* currentText = m_currentDir;
        std::string current = currentText ? currentText : "";
        if (current.empty()) return;
        current.pop_back();
        while (!current.empty() && current.back() != '/') current.pop_back();
        m_currentDir = current.c_str();
    } else {
        m_currentDir += dir;
    }
}

// One result object on every path, so that it is built where the caller wants it, and one buffer
// for both parts, sized before the first is copied.
qv_string qv_dat_folder_base::FullPath(qv_string const& name) {
    bool const absolute = IsAbsolute(name);
    qv_string full(absolute ? name.Type() : m_path.Type(), nullptr);
    if (!absolute) full.Alloc(m_path.Size() + name.Size() + 1);
    full = absolute ? name : m_path;
    if (!absolute) full += name;
    return full;
}

qv_string qv_dat_folder_base::ListedDir() {
    bool const absolute = IsAbsolute(m_currentDir);
    qv_string listed(absolute ? m_currentDir : m_path);
    if (!absolute) listed += m_currentDir;
    return listed;
}

// Unlike List, this keeps hidden entries and does not mark directories. A directory that does not
// open yields a count of 0 and an empty array, which the caller must still delete[].
void qv_dat_folder_base::ListEntries(char const* dir, qv_string** names, int& count) {
    std::vector<std::string> entries;
    if (DIR* handle = opendir(dir)) {
        while (dirent* entry = readdir(handle)) {
            std::string name = entry->d_name;
            if (name != "." && name != "..") entries.push_back(name);
        }
        closedir(handle);
    }
    count = int(entries.size());
    *names = new qv_string[entries.size()];
    for (size_t i = 0; i < entries.size(); ++i) (*names)[i] = entries[i].c_str();
}

// Two passes as the array is sized before it is filled; entries that appear between the passes
// are left out, and entries that disappear leave empty names at the end.
void qv_dat_folder_base::List(bool directories, qv_string** names, int& count) {
    count = 0;
    qv_string listed = ListedDir();
    char const* listedText = listed;
    char const* dir = listedText ? listedText : "";
    std::vector<std::string> found;
    for (int pass = 0; pass < 2; ++pass) {
        DIR* handle = opendir(dir);
        if (!handle) break;
        while (dirent* entry = readdir(handle)) {
            std::string name = entry->d_name;
            // Files whose name starts with a dot are left out, but among directories only "." is:
            // ".." stays and comes out as "../", the very text OpenDir takes as one level up.
            if (directories ? name == "." : name[0] == '.') continue;
            struct stat facts;
            // stat follows links, so a link to a directory is listed as a directory and a dangling
            // link is skipped.
            if (stat((std::string(dir) + "/" + name).c_str(), &facts) != 0) continue;
            if (bool(S_ISDIR(facts.st_mode)) != directories) continue;
            if (pass == 0) {
                ++count;
            } else if (int(found.size()) < count) {
                found.push_back(directories ? name + "/" : name);
            }
        }
        closedir(handle);
    }
    *names = new qv_string[count];
    for (size_t i = 0; i < found.size(); ++i) (*names)[i] = found[i].c_str();
}

void qv_dat_folder_base::FileList(qv_string** names, int& count) { List(false, names, count); }
void qv_dat_folder_base::DirList(qv_string** names, int& count) { List(true, names, count); }

// Takes over the names array and deletes it on both ways out. The table's keys run from 0 to count
// - 1; without a script machine the result is null.
static gmTableObject* ListTable(qv_string* names, int count) {
    if (!_qv_script || !_qv_script->Machine()) {
        delete[] names;
        return nullptr;
    }
    gmMachine* machine = _qv_script->Machine();
    gmTableObject* table = machine->AllocTableObject();
    for (int i = 0; i < count; ++i)
        table->Set(machine, i, gmVariable(machine->AllocStringObject((char const*)names[i])));
    delete[] names;
    return table;
}

gmTableObject* qv_dat_folder_base::FileList() {
    qv_string* names = nullptr;
    int count = 0;
    FileList(&names, count);
    return ListTable(names, count);
}

gmTableObject* qv_dat_folder_base::DirList() {
    qv_string* names = nullptr;
    int count = 0;
    DirList(&names, count);
    return ListTable(names, count);
}

void qv_dat_folder_base::Extensions(char const* const* extensions, int count) {
    FreeExtensions();
    m_extensions = new qv_string[count];
    m_extensionCount = count;
    for (int i = 0; i < count; ++i) m_extensions[i] = extensions[i];
}

void qv_dat_folder_base::FreeExtensions() {
    // Clearing the fields after the delete lets this run again, from Extensions or the destructor,
    // without freeing the array twice.
    delete[] m_extensions;
    m_extensions = nullptr;
    m_extensionCount = 0;
}
