/*
 * Loads descriptions from XML or cooked bytes, applies them to script objects and writes the
 * cooked form. Load reads the file first and gives up the old contents only once that succeeded;
 * Release empties everything, then LoadCooked or LoadXml fills it again. LoadCooked and Save must
 * agree field by field: head, parent count, parent names, table, attributes, code, manifest. Setup
 * walks the parents through Apply once per pass, so the tables of the whole ancestry are applied
 * before any attributes, and the attributes before any code.
 */
#include "data/qv_dat_description.h"

#include <cstdlib>
#include <new>

#include <gmMachine.h>

#include "core/qv_filebuffer.h"
#include "core/qv_scr_object.h"
#include "core/qv_script.h"
#include "data/qv_dat_log.h"

namespace {

void LogAbout(char const* what, qv_string const& name)
{
    qv_string message(what);
    message += name;
    message += "\n";
    qv::LogWrite(message);
}

// The descriptions whose cook step is running, outermost first. Cooking reaches parents and
// manifest entries through their folders, so a description met again here closes a cycle.
std::vector<qv_dat_description*>& Cooking()
{
    static std::vector<qv_dat_description*> path;
    return path;
}

bool OnPath(std::vector<qv_dat_description*> const& path, qv_dat_description const* description)
{
    for (qv_dat_description const* open : path)
        if (open == description)
            return true;
    return false;
}

}  // namespace

qv_dat_description::qv_dat_description(qv_scr_object* owner, qv_scr_object* manifestUser)
    : qv_dat_xml(owner), m_parents(nullptr), m_parentCount(0), m_attributes(this, "attributes"),
      m_code(this, "code"), m_ressources(manifestUser), m_cookedBytes(nullptr)
{
}

qv_dat_description::~qv_dat_description()
{
    // The kinds release their parents in their own destructors, where DropParent still reaches
    // them; only what needs no kind is left here.
    delete[] m_parents;
    // Release leaves both pointers null, so once a kind's destructor has called it, these two
    // frees do nothing.
    std::free(m_cookedBytes);
}

void qv_dat_description::Release()
{
    // m_parentCount covers just the slots filled so far, so this also undoes a load that stopped
    // halfway through the parent names.
    for (unsigned short i = 0; i < m_parentCount; ++i) {
        if (m_parents[i]) {
            qv_string name = m_parents[i]->Name();
            DropParent(name);
        }
    }
    delete[] m_parents;
    m_parents = nullptr;
    m_parentCount = 0;
    m_table.Reset();
    // A reload starts from empty blocks: a block whose new form is empty must not keep old code.
    if (!m_attributes.Empty()) {
        // Destructor and placement new must stay paired: the member is destroyed again with the
        // description, so it must hold a live object whenever this returns.
        m_attributes.~qv_dat_code();
        new (&m_attributes) qv_dat_code(this, "attributes");
    }
    if (!m_code.Empty()) {
        m_code.~qv_dat_code();
        new (&m_code) qv_dat_code(this, "code");
    }
    // Only now that no block views it.
    std::free(m_cookedBytes);
    m_cookedBytes = nullptr;
    m_ressources.Release();
}

void qv_dat_description::HoldTable(gmTableObject* table)
{
    gmMachine* machine = _qv_script ? _qv_script->Machine() : nullptr;
    if (table && machine)
        m_table.Set(table, machine);
}

// A name that no file has and a description with nothing in it would otherwise run nothing
// without a word; a parse error has already said why.
void qv_dat_description::SayWhyNothingLoaded(qv_string const& path, int loaded)
{
    bool const missing = !Exist();
    // Silent when the file exists, has bytes, and either failed to load or gave a cooked buffer or
    // an XML root. A loaded file that gave neither is reported as empty.
    if (!missing && Size() != 0 && !(loaded && !CookedBuffer() && !Root()))
        return;
    qv_string message(KindName());
    message += " description ";
    message += Name();
    if (missing) {
        message += " has no file ";
        message += path;
    } else {
        message += " is empty";
    }
    message += "\n";
    qv::LogWrite(message);
}

int qv_dat_description::Load(qv_string const& path)
{
    int result = qv_dat_xml::Load(path);
    SayWhyNothingLoaded(path, result);
    if (!result)
        return 0;
    // The old contents go here, so this must stay below the failure return.
    Release();
    ResetHead();
    if (qv_filebuffer* in = CookedBuffer()) {
        if (LoadCooked(*in)) {
            // The blocks point into these bytes, so the description takes them over and keeps
            // them. On refusal Release comes first, clearing the blocks before the buffer they
            // view is deleted.
            m_cookedBytes = TakeCookedBytes();
        } else {
            LogAbout("damaged cooked description refused: ", Name());
            Release();
            DeleteCookedBuffer();
            result = 0;
        }
    } else {
        LoadXml();
    }
    return result;
}

int qv_dat_description::LoadCooked(qv_filebuffer& in)
{
    if (!LoadHead(in) || in.IsEndOfData())
        return 0;
    unsigned short count = 0;
    in.Unpack(count);
    // Each name takes at least its NUL; the NUL the file buffer appends belongs to no field.
    if (in.IsEndOfData() || in.Left() < 1 || count > in.Left())
        return 0;
    if (count > 0) {
        m_parents = new qv_dat_description*[count]();
        for (unsigned short i = 0; i < count; ++i) {
            qv_string name("");
            in.Unpack(name);
            if (in.IsEndOfData() || in.Left() < 1)
                return 0;
            m_parents[i] = GrabParent(name);
            // Raised one at a time: a failure at the third of five names leaves a count of 2, and
            // Release then drops just those two.
            m_parentCount = i + 1;
        }
    }
    gmMachine* machine = _qv_script ? _qv_script->Machine() : nullptr;
    if (!machine)
        return 0;
    gmTableObject* table = machine->AllocTableObject();
    in.Unpack(table);
    HoldTable(table);
    if (in.IsEndOfData())
        return 0;
    m_attributes.LoadInPlace(in);
    if (in.IsEndOfData())
        return 0;
    m_code.LoadInPlace(in);
    if (in.IsEndOfData())
        return 0;
    // Only the NUL the file buffer appends may follow the manifest.
    return m_ressources.Load(in) && in.Left() == 1;
}

void qv_dat_description::LoadXml()
{
    qv_xml_node root(Root());
    if (!root.Exist())
        return;
    LoadHead(root);

    qv_xml_node list = root.GetChild(ParentTag());
    if (list.Exist()) {
        int items = list.ChildCount("item");
        // The count is kept in 16 bits: 70000 items are cut to 65535, where a bare cast would wrap
        // to 4464.
        unsigned short count = items > 0xFFFF ? 0xFFFF : (unsigned short)items;
        if (count > 0) {
            m_parents = new qv_dat_description*[count]();
            unsigned short i = 0;
            for (qv_xml_node item = list.FirstChild("item"); item.Exist() && i < count;
                 item = list.NextChild("item"), ++i) {
                char const* name = item.GetPropChar("name");
                m_parents[i] = GrabParent(qv_string(name ? name : ""));
                m_parentCount = i + 1;
            }
        }
    }

    qv_xml_node tableNode = root.GetChild("table");
    if (tableNode.Exist()) {
        gmVariable key, value;
        if (tableNode.LoadGmVar(key, value) && value.IsTable())
            HoldTable(value.GetTableObjectSafe());
    }
    // Without a usable table element the description gets an empty table, as long as there is a
    // script machine to make one.
    if (!m_table.Get() && _qv_script && _qv_script->Machine())
        HoldTable(_qv_script->Machine()->AllocTableObject());

    m_attributes.Load(root);
    m_code.Load(root);
    m_ressources.Load(root);
}

void qv_dat_description::Setup(qv_scr_object* object)
{
    // For a child with one parent the order is parent table, child table, parent attributes, child
    // attributes, parent code, child code.
    SetupTable(object);
    SetupAttributes(object);
    SetupCode(object);
}

void qv_dat_description::SetupTable(qv_scr_object* object)
{
    std::vector<qv_dat_description*> path;
    Apply(object, kTable, path);
}

void qv_dat_description::SetupAttributes(qv_scr_object* object)
{
    std::vector<qv_dat_description*> path;
    Apply(object, kAttributes, path);
}

void qv_dat_description::SetupCode(qv_scr_object* object)
{
    std::vector<qv_dat_description*> path;
    Apply(object, kCode, path);
}

void qv_dat_description::Apply(qv_scr_object* object, Pass pass,
                               std::vector<qv_dat_description*>& path)
{
    // The path holds the chain being walked, not every description seen: if A has parents B and C
    // that both name D, D is applied twice, before B and before C. With A naming B and B naming A,
    // the second A is cut, then B and A are applied once each.
    if (OnPath(path, this)) {
        if (path.back() == this) {
            LogAbout("description names itself as its own parent, cycle cut at ", Name());
        } else {
            qv_string message("description parent cycle cut at ");
            message += Name();
            message += ", which ";
            message += path.back()->Name();
            message += " names as its parent\n";
            qv::LogWrite(message);
        }
        return;
    }
    path.push_back(this);
    for (unsigned short i = 0; i < m_parentCount; ++i)
        if (m_parents[i])
            m_parents[i]->Apply(object, pass, path);
    switch (pass) {
    case kTable:
        if (gmTableObject* table = m_table.Get())
            object->LoadTableData(table);
        break;
    case kAttributes: object->LoadCodeData(&m_attributes); break;
    case kCode: object->LoadCodeData(&m_code); break;
    }
    path.pop_back();
}

void qv_dat_description::Save(qv_string const& path)
{
    std::vector<qv_dat_description*>& cooking = Cooking();
    if (OnPath(cooking, this)) {
        LogAbout("description cycle cut while cooking ", Name());
        return;
    }
    cooking.push_back(this);

    if ((unsigned int)m_loadTime != ModificationTime()) {
        m_modificationTime = 0;
        qv_string current = Path();
        Load(current);
    }
    // Also true when nothing exists at the target; equal times count as up to date. It must be
    // asked before Path(path) below, which puts the target's path and, if it exists, its times in
    // place of the source's.
    if (IsPosterior(path)) {
        qv_string message("Cooking ");
        message += KindName();
        message += " ";
        message += path;
        message += "\n";
        qv::LogWrite(message);
        Path(path);
        qv_filebuffer out(this, true);
        SaveHead(out);
        out.Pack(m_parentCount);
        // A null parent still writes an entry, so the number of names matches the count the loader
        // reads.
        for (unsigned short i = 0; i < m_parentCount; ++i) {
            if (m_parents[i])
                out.Pack(m_parents[i]->Name());
            else
                out.Pack((char const*)nullptr);
        }
        if (gmTableObject* table = m_table.Get())
            out.Pack(table);
        else
            out.Pack((unsigned int)0);
        m_attributes.Save(out);
        m_code.Save(out);
        m_ressources.Save(out);
    }
    // Runs even when this file was up to date, since a parent or a manifest file may have changed
    // on its own. This description stays on the cooking path meanwhile, which lets a cycle through
    // them be noticed.
    CookReferences();
    m_ressources.Cook();

    cooking.pop_back();
}
