#pragma once
// qv_dat_script: a script file of the scripts folder, holding one compiled library and its
// resource manifest. The library is compiled from the `code` source at load, decoded from the
// text form of a precompiled library, or read in place from the cooked file, whose buffer the
// script then keeps for its whole life. Loaded, run and cooked on the thread that loads data.

#include "core/qv_string.h"
#include "data/qv_dat_xml.h"
#include "data/qv_dat_ressources.h"

class gmStream;

class qv_dat_script : public qv_dat_xml {
public:
    static const int typeID = 54;

    explicit qv_dat_script(qv_scr_object* owner);
    ~qv_dat_script() override;

    int TypeID() override;
    int Load(qv_string const& path);
    void Save(qv_string const& path);

    // The compiled library, or null when the file gave none.
    gmStream* Stream() { return m_stream; }
    int Compiled() const { return m_compiled; }
    qv_string& Source() { return m_source; }
    qv_dat_ressources& Ressources() { return m_ressources; }

private:
    void ReleaseStream();

    int m_compiled;
    qv_string m_source;
    gmStream* m_stream;
    qv_dat_ressources m_ressources;
};
