#pragma once
// qv_dat_project: a project description of the projects folder. Beside what every description
// holds it carries the screen settings (width, height, aspect ratio, orientation) and the name of
// the project's language set. Loaded before the project opens its devices; used on the data
// thread (the main thread at start-up).

#include "core/qv_string.h"
#include "data/qv_dat_description.h"

class qv_project;

class qv_dat_project : public qv_dat_description {
public:
    static const int typeID = 55;

    explicit qv_dat_project(qv_scr_object* owner);
    ~qv_dat_project() override;

    int TypeID() override;
    void Setup(qv_project* project);
    qv_dat_project* Parent(int i) const;

    unsigned short Width() const { return m_width; }
    unsigned short Height() const { return m_height; }
    float AspectRatio() const { return m_aspectRatio; }
    int Orientation() const { return m_orientation; }
    qv_string const& Languages() const { return m_languages; }

protected:
    char const* KindName() const override { return "Project"; }
    char const* ParentTag() const override { return "projects"; }
    qv_dat_description* GrabParent(qv_string const& name) override;
    void DropParent(qv_string const& name) override;
    void CookReferences() override;
    void ResetHead() override;
    void LoadHead(qv_xml_node& root) override;
    int LoadHead(qv_filebuffer& in) override;
    void SaveHead(qv_filebuffer& out) override;

private:
    unsigned short m_width;
    unsigned short m_height;
    float m_aspectRatio;
    int m_orientation;
    qv_string m_languages;
};
