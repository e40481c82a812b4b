// Fuzz target: text read as a configuration or a profile after deciphering. The first byte picks
// which (even a configuration, odd a profile); the rest is the deciphered text, enciphered here
// with the tests' key and stored where the data root keeps that kind. What loads is saved and
// loaded again into a new object, which must hold the same keys with values of the same types
// (numbers and strings may lose what their text forms cannot hold) and, for a profile, the same
// online id: a save may never lose an entry that the load gave.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <gmTableObject.h>

#include "data/qv_dat_config.h"
#include "data/qv_dat_crypto.h"
#include "data/qv_dat_profile.h"
#include "data_fuzz.h"

namespace {

bool TablesAlike(gmTableObject* a, gmTableObject* b) {
    if (!a || !b) return a == b;
    if (a->Count() != b->Count()) return false;
    gmTableIterator it;
    for (gmTableNode* node = a->GetFirst(it); node; node = a->GetNext(it)) {
        gmVariable const other = b->Get(node->m_key);
        if (other.m_type != node->m_value.m_type) return false;
        if (node->m_value.IsTable() &&
            !TablesAlike(node->m_value.GetTableObjectSafe(), other.GetTableObjectSafe()))
            return false;
    }
    return true;
}

void Store(std::string const& path, std::string text) {
    qv_dat_crypto crypto;
    if (!text.empty()) crypto.RC4(&text[0], static_cast<unsigned int>(text.size()));
    qv_test::WriteFile(path, text);
}

void Configuration(std::string const& text) {
    std::string const folder = (char const*)qv::data.Config().Files()->Path();
    Store(folder + "input", text);
    qv_dat_config config;
    config.Create(nullptr);
    config.Files()->Path(qv::data.Config().Files()->Path());
    if (!config.Load(qv_string("input"))) return;
    if (!config.Save()) std::abort();
    qv_dat_config again;
    again.Create(nullptr);
    again.Files()->Path(qv::data.Config().Files()->Path());
    if (!again.Load(qv_string("input")) || !TablesAlike(config.Table(), again.Table())) std::abort();
}

void Profile(std::string const& text) {
    std::string const path = std::string((char const*)qv::data.Profiles().Path()) + "input";
    Store(path, text);
    qv_string const name("input");
    qv_dat_profile profile(&qv::data.Profiles());
    profile.Name(name);
    if (!profile.Load(qv_string(path.c_str()))) return;
    if (!profile.Save()) std::abort();
    qv_dat_profile again(&qv::data.Profiles());
    again.Name(name);
    if (!again.Load(qv_string(path.c_str())) || again.OnlineId() != profile.OnlineId() ||
        !TablesAlike(profile.Table(), again.Table()))
        std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    data_fuzz::environment& env = data_fuzz::Environment();
    if (size == 0) return 0;
    std::string const text(reinterpret_cast<char const*>(data + 1), size - 1);
    if (data[0] & 1)
        Profile(text);
    else
        Configuration(text);
    env.Check();
    return 0;
}
