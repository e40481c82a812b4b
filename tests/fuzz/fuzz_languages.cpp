// Fuzz target: bytes read as a language set. The first line is the language to select; then each
// line "--- NAME" starts a file of the set: "translation" is the set's translation script, any
// other name a script of the selected language's folder (names keep only [a-z0-9_], so every file
// stays inside the set). The set is loaded and selected, each script is added as a translation,
// the set is cooked and the cooked set, put in the languages folder, is selected and translated
// again: every script file is read in both its forms, and the translation scripts run.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "data/qv_dat_languages.h"
#include "data_fuzz.h"

namespace {

std::string Clean(std::string const& name) {
    std::string kept;
    for (char c : name)
        if ((c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_') kept += c;
    return kept.substr(0, 32);
}

struct set {
    std::string language;
    std::vector<std::pair<std::string, std::string>> files;  // name and content
};

set Split(std::string const& bytes) {
    set result;
    size_t line = bytes.find('\n');
    result.language = Clean(bytes.substr(0, line));
    while (line != std::string::npos) {
        size_t const start = line + 1;
        if (bytes.compare(start, 4, "--- ") == 0) {
            size_t const end = bytes.find('\n', start);
            std::string const name = Clean(bytes.substr(start + 4, end == std::string::npos ? end : end - start - 4));
            result.files.emplace_back(name, std::string());
            line = end;
            continue;
        }
        size_t const next = bytes.find('\n', start);
        if (!result.files.empty())
            result.files.back().second += bytes.substr(start, next == std::string::npos ? next : next - start + 1);
        line = next;
    }
    return result;
}

void Translate(char const* setName, set const& input) {
    qv_dat_languages& languages = qv::data.Languages();
    languages.Load(setName);
    languages.Select(input.language.c_str());
    for (auto const& file : input.files)
        if (file.first != "translation") languages.AddTranslation(file.first.c_str());
    languages.AddTranslation("missing");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    data_fuzz::environment& env = data_fuzz::Environment();
    set const input = Split(std::string(reinterpret_cast<char const*>(data), size));
    std::string const folder = env.Data("languages");
    std::filesystem::remove_all(folder + "fuzz");
    std::filesystem::remove_all(folder + "cooked");
    std::filesystem::remove_all(env.cooked + "iphone/languages/fuzz");
    std::string const language = input.language.empty() ? std::string("en") : input.language;
    std::filesystem::create_directories(folder + "fuzz/" + language);
    for (auto const& file : input.files) {
        if (file.first.empty()) continue;
        std::string const path = file.first == "translation" ? folder + "fuzz/translation"
                                                             : folder + "fuzz/" + language + "/" + file.first;
        qv_test::WriteFile(path, file.second);
    }

    Translate("fuzz", input);
    qv::data.Languages().Cook("fuzz");
    std::error_code error;
    std::filesystem::copy(env.cooked + "iphone/languages/fuzz", folder + "cooked",
                          std::filesystem::copy_options::recursive, error);
    Translate("cooked", input);
    env.Check();
    return 0;
}
