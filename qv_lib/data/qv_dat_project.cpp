/*
 * Carries a project description's screen settings and language set name through both file forms,
 * and takes its parent descriptions from the projects folder. SaveHead and the binary LoadHead
 * share one field order and must change together, while the XML LoadHead finds the same five
 * values by attribute name.
 */
#include "data/qv_dat_project.h"

#include "core/qv_filebuffer.h"
#include "core/qv_project.h"
#include "data/qv_data.h"

qv_dat_project::qv_dat_project(qv_scr_object* owner)
    : qv_dat_description(owner, nullptr), m_width(320), m_height(460),
      m_aspectRatio(320.0f / 460.0f), m_orientation(0), m_languages("")
{
}

// Release runs here because a virtual call made from the base destructor would no longer reach
// this class's DropParent.
qv_dat_project::~qv_dat_project() { Release(); }

int qv_dat_project::TypeID() { return typeID; }

void qv_dat_project::Setup(qv_project* project) { qv_dat_description::Setup(project); }

qv_dat_project* qv_dat_project::Parent(int i) const
{
    // The cast holds because GrabParent takes parents from the projects folder.
    return static_cast<qv_dat_project*>(qv_dat_description::Parent(i));
}

qv_dat_description* qv_dat_project::GrabParent(qv_string const& name)
{
    return qv::data.Projects().Grab(name, this);
}

void qv_dat_project::DropParent(qv_string const& name) { qv::data.Projects().Drop(name, this); }

// Sub-project descriptions are not cooked with the project; its language set is, every time.
void qv_dat_project::CookReferences()
{
    if (m_languages.Size() > 0)
        qv::data.Languages().Cook(m_languages);
}

// The values a description keeps when its file has no root element.
void qv_dat_project::ResetHead()
{
    m_width = 640;
    m_height = 480;
    m_languages = "";
}

void qv_dat_project::LoadHead(qv_xml_node& root)
{
    m_width = (unsigned short)root.GetPropInt("width");
    m_height = (unsigned short)root.GetPropInt("height");
    m_aspectRatio = root.GetPropFloat("aspectratio");
    m_orientation = root.GetPropInt("orientation");
    // A missing attribute leaves m_languages as it was, whereas the missing numbers above become
    // 0.
    if (char const* languages = root.GetPropChar("languages"))
        m_languages = languages;
}

int qv_dat_project::LoadHead(qv_filebuffer& in)
{
    in.Unpack(m_width).Unpack(m_height).Unpack(m_aspectRatio).Unpack(m_orientation);
    in.Unpack(m_languages);
    return in.IsEndOfData() ? 0 : 1;
}

void qv_dat_project::SaveHead(qv_filebuffer& out)
{
    out.Pack(m_width).Pack(m_height).Pack(m_aspectRatio).Pack(m_orientation);
    out.Pack(m_languages);
}
