#pragma once
// qv_dat_description: what project, scene and entity descriptions share. A description holds
// one grab on each parent (a description of its own kind whose content comes first), a script
// table held for the collector, the "attributes" and "code" blocks and a resource manifest; it
// reads them from XML or from its cooked form (whose file it keeps: the blocks run their
// libraries in place there), applies them parents first in three passes and
// writes the cooked form. Parent cycles are cut with a log line. Used on the data thread.

#include <vector>

#include <gmGCRoot.h>
#include <gmTableObject.h>

#include "core/qv_string.h"
#include "data/qv_dat_code.h"
#include "data/qv_dat_ressources.h"
#include "data/qv_dat_xml.h"

class qv_scr_object;

class qv_dat_description : public qv_dat_xml {
public:
    // manifestUser: the user under which the manifest grabs its files (null for none).
    qv_dat_description(qv_scr_object* owner, qv_scr_object* manifestUser);
    ~qv_dat_description() override;

    static constexpr bool kLoadsOwnPath = true;

    // Reads the description in either form; a failed file load keeps the earlier contents.
    int Load(qv_string const& path);
    // The cook step: writes the cooked form at path when the source is newer, then cooks what
    // the description refers to.
    void Save(qv_string const& path);

    void Setup(qv_scr_object* object);
    void SetupTable(qv_scr_object* object);
    void SetupAttributes(qv_scr_object* object);
    void SetupCode(qv_scr_object* object);

    unsigned short ParentCount() const { return m_parentCount; }
    qv_dat_description* Parent(int i) const { return m_parents[i]; }
    gmTableObject* Table() const { return m_table.Get(); }
    qv_dat_code& Attributes() { return m_attributes; }
    qv_dat_code& Code() { return m_code; }
    qv_dat_ressources& Ressources() { return m_ressources; }

protected:
    // Load opens the file before anything else, which finds its facts.
    bool LoadFindsFacts() const override { return true; }
    // "Project", "Scene" or "Entity": the kind's name in the cook log line.
    virtual char const* KindName() const = 0;
    // The element listing the parents: "projects", "scenes" or "entities".
    virtual char const* ParentTag() const = 0;
    virtual qv_dat_description* GrabParent(qv_string const& name) = 0;
    virtual void DropParent(qv_string const& name) = 0;
    // What the kind cooks after its own file (parents, language set), before the manifest.
    virtual void CookReferences() = 0;
    // The kind's own fields, which come before the parent list in both forms.
    virtual void ResetHead() {}
    virtual void LoadHead(qv_xml_node& root) { (void)root; }
    virtual int LoadHead(qv_filebuffer& in) { (void)in; return 1; }
    virtual void SaveHead(qv_filebuffer& out) { (void)out; }
    // Drops the parents and the manifest's files and empties table and blocks. Each kind calls it
    // from its own destructor, where DropParent still reaches the kind's folder.
    void Release();

private:
    enum Pass { kTable, kAttributes, kCode };
    void Apply(qv_scr_object* object, Pass pass, std::vector<qv_dat_description*>& path);
    void HoldTable(gmTableObject* table);
    int LoadCooked(qv_filebuffer& in);
    void SayWhyNothingLoaded(qv_string const& path, int loaded);
    void LoadXml();

    qv_dat_description** m_parents;
    unsigned short m_parentCount;
    gmGCRoot<gmTableObject> m_table;
    qv_dat_code m_attributes;
    qv_dat_code m_code;
    qv_dat_ressources m_ressources;
    // The cooked file's bytes (malloc'd), which the blocks view until the next load or release.
    gmuint8* m_cookedBytes;
};
