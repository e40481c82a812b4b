#pragma once
// qv_dat_folder<T>: one directory on disk and the named list of the data files of kind T that
// the engine loaded from it. The folder owns its files but never deletes one in use (grabbed, or
// with users); Drop and Purge delete the rest. qv_dat_folder_base holds what does not depend on
// the kind (paths, the current subfolder, listings), so a data file reaches its folder and any
// folder can be purged or listed without knowing T. Folders take no lock: the update thread
// uses them, the main thread at start-up, and the web server its own plain-file folders.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <utility>

#include <gmMachine.h>

#include "core/qv_list.h"
#include "core/qv_scr_object.h"
#include "core/qv_string.h"
#include "data/qv_dat_file.h"

class qv_dat_folder_base {
public:
    qv_dat_folder_base();
    virtual ~qv_dat_folder_base();
    qv_dat_folder_base(qv_dat_folder_base const&) = delete;
    qv_dat_folder_base& operator=(qv_dat_folder_base const&) = delete;

    // Deletes every file of the folder that is not in use.
    virtual void Purge() = 0;

    static int IsAbsolute(qv_string const& name);
    // Whether a name from outside the game (a player, a peer, a web client, song metadata) stays
    // inside its folder: not absolute, no ".." component and, for one file, no '/'. Refused names
    // must never reach a folder operation.
    static int IsConfined(qv_string const& name, bool oneFile);
    static int CreateDir(qv_string const& path, bool recursive);

    // Empties the current subfolder, creates the directories along path, stores path (ending '/').
    void Path(qv_string const& path);
    qv_string& Path() { return m_path; }
    void CookPath(qv_string const& path) { m_cookPath = path; }
    qv_string& CookPath() { return m_cookPath; }
    void CurrentDir(qv_string const& dir) { m_currentDir = dir; }
    qv_string& CurrentDir() { return m_currentDir; }
    void OpenDir(qv_string const& dir);
    qv_scr_object* Owner() { return m_owner; }

    // The name itself when absolute, else the folder path followed by the name.
    qv_string FullPath(qv_string const& name);
    // The current subfolder when absolute, else the folder path followed by it.
    qv_string ListedDir();

    // Listings of the listed directory: files skip dot-names, directories skip only "." and end
    // in '/'. The table forms make a table of the current script host (null without one); the
    // array forms allocate `names` with new[] (the caller frees it).
    gmTableObject* FileList();
    gmTableObject* DirList();
    void FileList(qv_string** names, int& count);
    void DirList(qv_string** names, int& count);

    void Extensions(char const* const* extensions, int count);
    int ExtensionCount() const { return m_extensionCount; }
    qv_string* ExtensionList() { return m_extensions; }
    void FreeExtensions();

protected:
    // Every entry of a directory but "." and "..", dot-files included.
    static void ListEntries(char const* dir, qv_string** names, int& count);
    // The listing of the listed directory; `directories` chooses which of the two.
    void List(bool directories, qv_string** names, int& count);

    qv_string* m_extensions;
    int m_extensionCount;
    qv_string m_cookPath;
    qv_string m_path;
    qv_string m_currentDir;
    qv_scr_object* m_owner;
};

template <class T>
class qv_dat_folder : public qv_list<T>, public qv_dat_folder_base {
public:
    using qv_list<T>::Get;
    using qv_list<T>::Count;
    using qv_list<T>::Delete;
    using qv_dat_folder_base::Owner;
    using qv_dat_folder_base::Path;
    using qv_dat_folder_base::CookPath;

    int TypeID() override { return 8; }

    int Create(qv_scr_object* parent) {
        qv_list<T>::Create(parent);
        m_owner = parent;
        return 1;
    }

    // The file of that name, loaded on first use; it stays in the folder whether or not it loaded.
    // It is named before it joins the folder, so that its name goes straight into the index. A
    // kind that loads from its own path is handed the full path to keep, which spares the copy,
    // unless the path ends in '/': Open strips that from the stored path, and the kind's Load
    // still reads the path as it was given.
    T* Load(qv_string const& name) {
        if (T* found = Get(name)) return found;
        T* file = new T(this);
        file->NameNew(name);
        qv_list<T>::Add(file);
        qv_string path = FullPath(name);
        if constexpr (T::kLoadsOwnPath) {
            char const* text = path.Type() == qv_str_utf8 ? (char const*)path : nullptr;
            if (text && path.Size() > 0 && text[path.Size() - 1] != '/') {
                file->Path() = std::move(path);
                file->Load(file->Path());
                return file;
            }
        }
        file->Load(path);
        return file;
    }

    // Loads the file and lets its kind write the cooked form. The file is held while it cooks, so
    // that a purge started by a failing open inside the save cannot delete it.
    void Cook(qv_string const& name) {
        T* file = Load(name);
        file->Grab(this);
        qv_string cooked = m_cookPath + name;
        file->Save(cooked);
        file->Drop(this);
    }

    T* Grab(qv_string const& name, qv_scr_object* user) {
        T* file = Load(name);
        file->Grab(user);
        return file;
    }

    void Drop(qv_string const& name, qv_scr_object* user) {
        T* file = Get(name);
        if (!file) return;
        file->Drop(user);
        if (!file->InUse()) Destroy(file);
    }

    // One pass from the last element: removal moves an already visited element into the hole.
    void Purge() override {
        for (unsigned int i = Count(); i-- > 0;) {
            T* file = Get(i);
            if (file && !file->InUse()) Destroy(file);
        }
    }

    // Removes the file from disk; a file object in use stays, closed, until its last user drops it.
    int Delete(qv_string const& name) {
        T* file = Get(name);
        if (file) file->Close();
        int removed = std::remove((char const*)FullPath(name)) == 0;
        if (file && !file->InUse()) Destroy(file);
        return removed;
    }

    int Copy(qv_string const& from, qv_string const& to);
    int CopyTree(qv_string const& from, qv_string const& to);
    int DeleteTree(qv_string const& name);
    int Rename(qv_string const& from, qv_string const& to);

private:
    void Destroy(T* file) {
        qv_list<T>::Rem(file);
        delete file;
    }
    int CopyEntries(qv_string const& from, qv_string const& to);
};

// Copies one file in blocks of 1,024 bytes. Fails when the source cannot be opened, the target
// cannot be created, is the source itself, or a write or the final close fails.
template <class T>
int qv_dat_folder<T>::Copy(qv_string const& from, qv_string const& to) {
    T* source = Get(from);
    T* target = Get(to);
    qv_dat_file* ownSource = source ? nullptr : new qv_dat_file(this);
    qv_dat_file* ownTarget = target ? nullptr : new qv_dat_file(this);
    qv_dat_file* in = source ? static_cast<qv_dat_file*>(source) : ownSource;
    qv_dat_file* out = target ? static_cast<qv_dat_file*>(target) : ownTarget;
    int result = 0;
    if (in->Open(FullPath(from))) {
        struct stat sourceFacts, targetFacts;
        qv_string targetPath = FullPath(to);
        bool same = fstat(fileno(in->Handle()), &sourceFacts) == 0 &&
                    stat((char const*)targetPath, &targetFacts) == 0 &&
                    sourceFacts.st_dev == targetFacts.st_dev &&
                    sourceFacts.st_ino == targetFacts.st_ino;
        if (!same && out->Create(targetPath)) {
            result = 1;
            char block[1024];
            unsigned int copied = 0;
            while (copied < in->Size()) {
                unsigned int want = in->Size() - copied;
                if (want > sizeof block) want = sizeof block;
                unsigned int got = in->Read(block, want);
                if (got == 0) break;
                if (out->Write(block, got) != int(got)) result = 0;
                copied += got;
            }
            if (out->Close() != 0) result = 0;
        }
    }
    delete ownSource;
    delete ownTarget;
    return result;
}

// Copies a directory with its subdirectories and its files (names starting with '.' are not
// files of the listing); 0 when any part fails, or when `to` is `from` or lies inside it.
template <class T>
int qv_dat_folder<T>::CopyTree(qv_string const& from, qv_string const& to) {
    qv_string source = m_path + from;
    qv_string target = m_path + to;
    source.Rstrip('/');
    target.Rstrip('/');
    qv_string inside = source + "/";
    if (!(source != target) ||
        std::strncmp((char const*)target, (char const*)inside, inside.Size()) == 0)
        return 0;
    T* held = Get(from);
    qv_dat_file* probe = held ? nullptr : new qv_dat_file(this);
    if (probe) probe->Path(m_path + from);
    qv_dat_file* file = held ? static_cast<qv_dat_file*>(held) : probe;
    int result = file->IsDirectory() && file->Exist() ? CopyEntries(from, to) : Copy(from, to);
    delete probe;
    return result;
}

template <class T>
int qv_dat_folder<T>::CopyEntries(qv_string const& from, qv_string const& to) {
    qv_string target = m_path + to;
    struct stat facts;
    int result = CreateDir(target, false) ||
                 (stat((char const*)target, &facts) == 0 && S_ISDIR(facts.st_mode));
    CurrentDir(from);
    qv_string* dirs = nullptr;
    qv_string* files = nullptr;
    int dirCount = 0, fileCount = 0;
    DirList(&dirs, dirCount);
    FileList(&files, fileCount);
    if (result) {
        for (int i = 0; i < dirCount; ++i) {
            if (!(dirs[i] != "../")) continue;
            if (!CopyTree(from + "/" + dirs[i], to + "/" + dirs[i])) result = 0;
        }
        for (int i = 0; i < fileCount; ++i)
            if (!Copy(from + "/" + files[i], to + "/" + files[i])) result = 0;
    }
    delete[] dirs;
    delete[] files;
    return result;
}

// Removes a directory with everything in it, dot-files included; symbolic links are removed as
// links and never followed. The result is that of the final rmdir (or of Delete for a file).
template <class T>
int qv_dat_folder<T>::DeleteTree(qv_string const& name) {
    qv_string path = m_path + name;
    path.Rstrip('/');
    struct stat facts;
    if (lstat((char const*)path, &facts) != 0) return 0;
    if (!S_ISDIR(facts.st_mode)) return Delete(name);
    CurrentDir(name);
    qv_string* entries = nullptr;
    int count = 0;
    qv_dat_folder_base::ListEntries((char const*)path, &entries, count);
    for (int i = 0; i < count; ++i) {
        qv_string child = name + "/" + entries[i];
        struct stat childFacts;
        qv_string childPath = path + "/" + entries[i];
        if (lstat((char const*)childPath, &childFacts) != 0) continue;
        if (S_ISDIR(childFacts.st_mode))
            DeleteTree(child);
        else
            Delete(child);
    }
    delete[] entries;
    return rmdir((char const*)path) == 0;
}

// Renames a file of the folder; 1 only when the file existed and was renamed.
template <class T>
int qv_dat_folder<T>::Rename(qv_string const& from, qv_string const& to) {
    if (T* file = Get(from)) return file->Name(to) && file->Exist();
    qv_dat_file temporary(this);
    if (!temporary.Path(m_path + from)) return 0;
    return temporary.Name(to) && temporary.Exist();
}
