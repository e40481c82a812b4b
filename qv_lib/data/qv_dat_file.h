#pragma once
// qv_dat_file: one file or directory on disk seen as a script object, the base of every data
// kind. It keeps the path and the facts the last Path() found, an optional open stream and the
// users that grabbed it; it never owns its users, and its folder (the owner) never deletes it
// while it is in use. One thread uses a data file at a time (update thread, or a network worker).

#include <cstdio>

struct stat;

#include "core/qv_list.h"
#include "core/qv_scr_object.h"
#include "core/qv_string.h"

class qv_dat_code;
class qv_dat_folder_base;

class qv_dat_file : public qv_scr_object {
public:
    explicit qv_dat_file(qv_scr_object* owner);
    ~qv_dat_file() override;
    qv_dat_file(qv_dat_file const&) = delete;
    qv_dat_file& operator=(qv_dat_file const&) = delete;

    int TypeID() override { return 0; }
    // Whether the kind's Load(path) may be given its own stored path, which a folder then fills
    // with the full path instead of handing over a copy (one that Open stores unchanged).
    static constexpr bool kLoadsOwnPath = false;
    // Hands new code to every user, last to first, and lets each resume a failed update.
    void LiveUpdate(qv_dat_code* code) override;

    using qv_scr_object::Name;
    unsigned int Size() const { return m_size; }
    qv_string& Path() { return m_path; }
    int Exist() const { return m_exists; }
    long Pos() { FILE* stream = Stream(); return stream ? std::ftell(stream) : 0; }
    int InUse() const { return (m_users && m_users->Count() > 0) || m_grabCount > 0; }
    int IsDirectory() const { return m_isDirectory; }
    unsigned int ModificationTime() const { return m_modificationTime; }
    unsigned int CreationTime() const { return m_creationTime; }
    int GrabCount() const { return m_grabCount; }
    qv_list<qv_scr_object>& Users();
    FILE* Handle() { return Stream(); }
    // True while the file is open, as a stream or still as a bare descriptor.
    bool IsOpen() const { return m_file || m_descriptor >= 0; }
    qv_scr_object* Owner() { return m_owner; }
    // A configuration makes its own folder after it is constructed.
    void Owner(qv_scr_object* owner) { m_owner = owner; }

    int Path(qv_string const& path);
    int Open(qv_string const& path);
    int Load(qv_string const& path) { return Open(path); }
    int Create(qv_string const& path);
    void Clear();
    int Close();
    unsigned int Read(void* buffer, unsigned int n);
    // Read for a caller that takes the whole file at once, straight after Open.
    unsigned int ReadWhole(void* buffer, unsigned int n);
    // The open file as a stdio stream, made from the descriptor on first use; null when closed.
    FILE* Stream();
    int Write(void const* data, unsigned long n);
    operator char*();
    int Read(qv_string& text);
    int Name(qv_string const& name);
    // Name() of a file its folder has just made and loads next.
    void NameNew(qv_string const& name);
    int IsPosterior(qv_string const& other);
    qv_scr_object* Grab(qv_scr_object* user);
    void Drop(qv_scr_object* user);

protected:
    // True for a kind whose Load finds the file's facts before anything looks at them.
    virtual bool LoadFindsFacts() const { return false; }
    // The owning folder, when the owner is one.
    qv_dat_folder_base* Folder();
    // Takes the facts of a successful stat.
    void Facts(struct stat const& facts);

    qv_scr_object* m_owner;
    qv_string m_path;
    FILE* m_file;
    unsigned int m_size;
    unsigned int m_modificationTime;
    unsigned int m_creationTime;
    char m_isDirectory;
    int m_grabCount;
    char m_exists;
    // A file opened for reading that is not a stream yet (see Stream); -1 for none.
    int m_descriptor;
    // Made by the first grab: most files have no users, and the list is larger than the rest.
    qv_list<qv_scr_object>* m_users;
};
