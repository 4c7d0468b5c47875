/*
 * Parses the built-in catalogue text into CRC models and aliases once, on first use, and answers
 * lookups from that one shared copy. ReadCatalogue checks the whole text as it goes and throws on
 * the first bad line, so the lookups can rely on each alias leading to a model and on names being
 * unique.
 */
#include "vellomar/CrcModel.h"

#include "algorithms/CrcCatalogueText.h"
#include "algorithms/SameName.h"

#include <stdexcept>
#include <vector>

namespace vellomar {

namespace {

struct Catalogue {
    std::vector<CrcModel> Models;
    std::vector<CrcAlias> Aliases;
};

const CrcModel* FindIn(const std::vector<CrcModel>& models, std::string_view name) {
    for (const CrcModel& model : models)
        if (SameName(model.Name, name)) return &model;
    return nullptr;
}

// The value of key="..." in an alias line, or empty.
std::string QuotedValue(std::string_view line, std::string_view key) {
    // The prefix includes the opening quote. In alias name="A" for="B", the key for is found at
    // 15, its 5-character prefix ends at 20 and the closing quote is at 21, which leaves the one
    // character B.
    const std::string prefix = std::string(key) + "=\"";
    const std::size_t start = line.find(prefix);
    // A match must start the line or follow a space, so a key that is merely the tail of a longer
    // word is not taken.
    if (start == std::string_view::npos || (start > 0 && line[start - 1] != ' ')) return {};
    const std::size_t close = line.find('"', start + prefix.size());
    if (close == std::string_view::npos) return {};
    return std::string(line.substr(start + prefix.size(), close - start - prefix.size()));
}

// The built-in data comes with the program: a line that does not read is
// a fault of the build, reported with the line.
[[noreturn]] void Broken(std::string_view line, const std::string& why) {
    throw std::logic_error("the built-in CRC catalogue is broken at \"" + std::string(line) + "\": " + why);
}

Catalogue ReadCatalogue(std::string_view text) {
    Catalogue catalogue;
    while (!text.empty()) {
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Without a final newline, find gives npos and end + 1 would wrap to 0, so the last line
        // takes all that is left; otherwise the loop would never end.
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
        while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
        if (line.empty() || line.front() == '#') continue;

        if (line.starts_with("alias ")) {
            CrcAlias alias{QuotedValue(line, "name"), QuotedValue(line, "for")};
            if (alias.Name.empty() || alias.For.empty()) Broken(line, "an alias needs name=\"...\" and for=\"...\"");
            // Only models read so far are searched, so an alias must come after its model and
            // cannot point to another alias.
            if (!FindIn(catalogue.Models, alias.For)) Broken(line, "no model above has that name");
            catalogue.Aliases.push_back(std::move(alias));
            continue;
        }
        auto parsed = ParseCrcModel(line);
        if (auto* error = std::get_if<CrcModelError>(&parsed)) Broken(line, error->Message);
        CrcModel& model = std::get<CrcModel>(parsed);
        if (model.Name.empty()) Broken(line, "a model of the catalogue needs a name");
        if (!model.Check) Broken(line, "a model of the catalogue needs its check value");
        catalogue.Models.push_back(std::move(model));
    }
    // Every name, model's or alias's, picks one model.
    std::vector<std::string_view> names;
    for (const CrcModel& model : catalogue.Models) names.push_back(model.Name);
    for (const CrcAlias& alias : catalogue.Aliases) names.push_back(alias.Name);
    // Compares each pair through SameName, the comparison the lookups use, so names that a lookup
    // would treat as equal are caught even when spelled differently.
    for (std::size_t i = 0; i < names.size(); ++i)
        for (std::size_t j = i + 1; j < names.size(); ++j)
            if (SameName(names[i], names[j])) Broken(names[j], "the name is used twice");
    return catalogue;
}

const Catalogue& TheCatalogue() {
    // The static is initialised once even when threads race to it. If reading throws, it stays
    // uninitialised and the next call tries again. Being const afterwards, it keeps the spans and
    // pointers handed out below valid until static destruction.
    static const Catalogue catalogue = ReadCatalogue(CrcCatalogueText());
    return catalogue;
}

} // namespace

std::span<const CrcModel> CrcCatalogue() { return TheCatalogue().Models; }

std::span<const CrcAlias> CrcAliases() { return TheCatalogue().Aliases; }

const CrcModel* FindCrcModel(std::string_view name) {
    const Catalogue& catalogue = TheCatalogue();
    if (const CrcModel* model = FindIn(catalogue.Models, name)) return model;
    for (const CrcAlias& alias : catalogue.Aliases)
        if (SameName(alias.Name, name)) return FindIn(catalogue.Models, alias.For);
    return nullptr;
}

} // namespace vellomar
