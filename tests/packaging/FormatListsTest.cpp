// The files that name the image formats but are not made from the format
// registry (the shell completions, the MIME globs and desktop entry, the
// manual page's source, the command line's page docs/command-line.md) name what the registry holds: a format
// added, renamed or given another extension fails here until they follow.

#include "vellomar/ImageFormat.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace vellomar {
namespace {

std::string Slurp(const std::string& relative) {
    std::ifstream in(std::string(VELLOMAR_SOURCE_DIR) + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in) << relative;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// The text's runs of blanks and line ends as one space each.
std::string OneLine(const std::string& text) { return std::regex_replace(text, std::regex("\\s+"), " "); }

// What the first group of `pattern` matches in `text`, or "" (and a failure).
std::string Match(const std::string& text, const std::string& pattern, const std::string& file) {
    std::smatch found;
    if (!std::regex_search(text, found, std::regex(pattern))) {
        ADD_FAILURE() << file << " has nothing like " << pattern;
        return {};
    }
    return found[1];
}

std::vector<std::string> Words(const std::string& text) {
    std::istringstream in(text);
    std::vector<std::string> words;
    for (std::string word; in >> word;) words.push_back(word);
    return words;
}

std::vector<const ImageFormat*> Images() {
    std::vector<const ImageFormat*> images;
    for (const ImageFormat* format : ImageFormats())
        if (format->Image) images.push_back(format);
    return images;
}

// Every key --input takes: the registry's, then auto.
std::vector<std::string> InputChoices() {
    std::vector<std::string> keys;
    for (const ImageFormat* format : ImageFormats()) keys.emplace_back(format->Key);
    keys.emplace_back("auto");
    return keys;
}

// Every image extension as `before` + extension + `after`, listed "a, b or c".
std::string ExtensionList(const std::string& before, const std::string& after) {
    std::vector<std::string> items;
    for (const ImageFormat* format : Images())
        for (const std::string_view extension : format->Extensions)
            items.push_back(before + std::string(extension) + after);
    std::string text;
    for (std::size_t i = 0; i < items.size(); ++i)
        text += (i == 0 ? "" : i + 1 == items.size() ? " or " : ", ") + items[i];
    return text;
}

TEST(FormatLists, TheCompletionsOfferEveryInputKey) {
    const std::string bash = "packaging/completions/vellomar-sum.bash";
    EXPECT_EQ(Words(Match(Slurp(bash), R"(--input\) values='([^']*)')", bash)), InputChoices());
    const std::string zsh = "packaging/completions/_vellomar-sum";
    EXPECT_EQ(Words(Match(Slurp(zsh), R"('--input=\[[^\]]*\]:format:\(([^)]*)\))", zsh)), InputChoices());
}

// One MIME type per image format (its comment names the format), with a
// glob for each of its extensions; the desktop entry opens each type.
TEST(FormatLists, TheMimeGlobsAreTheExtensionsOfEachImageFormat) {
    const std::string xml = Slurp("packaging/org.vellomar.Vellomar.mime.xml");
    const std::string desktop = Slurp("packaging/org.vellomar.Vellomar.desktop");
    const std::string mimeTypes = Match(desktop, R"(\nMimeType=([^\n]*))", "the desktop entry");
    const std::regex block(R"re(<mime-type type="([^"]+)">([\s\S]*?)</mime-type>)re");
    std::vector<const ImageFormat*> covered;
    for (auto it = std::sregex_iterator(xml.begin(), xml.end(), block); it != std::sregex_iterator(); ++it) {
        const std::string type = (*it)[1], body = (*it)[2];
        SCOPED_TRACE(type);
        const std::string comment = Match(body, "<comment>([^<]*)</comment>", type);
        const ImageFormat* format = nullptr;
        for (const ImageFormat* image : Images())
            if (comment.find(image->Name) != std::string::npos) format = image;
        ASSERT_NE(format, nullptr) << "no image format named in \"" << comment << "\"";
        covered.push_back(format);
        std::vector<std::string> globs, extensions;
        const std::regex glob(R"re(<glob pattern="\*\.([^"]+)"/>)re");
        for (auto g = std::sregex_iterator(body.begin(), body.end(), glob); g != std::sregex_iterator(); ++g)
            globs.push_back((*g)[1]);
        for (const std::string_view extension : format->Extensions) extensions.emplace_back(extension);
        EXPECT_EQ(globs, extensions);
        EXPECT_NE(mimeTypes.find(type + ";"), std::string::npos) << "the desktop entry's MimeType=" << mimeTypes;
    }
    EXPECT_EQ(covered, Images());
}

TEST(FormatLists, TheManualPageAndTheReadmeNameEveryImageKeyAndExtension) {
    const std::string page = OneLine(Slurp("packaging/vellomar-sum.h2m"));
    EXPECT_NE(page.find("a FILE named " + ExtensionList("*.", "") + " is summed as its bytes"), std::string::npos)
        << "the manual page's list of image names is not " << ExtensionList("*.", "");
    const std::string readme = OneLine(Slurp("docs/command-line.md"));
    EXPECT_NE(readme.find("in " + ExtensionList("`.", "`") + " then gets a one-line hint"), std::string::npos)
        << "the README's list of image names is not " << ExtensionList("`.", "`");
    std::string choices;
    for (const std::string& key : InputChoices()) choices += (choices.empty() ? "" : "\\|") + key;
    EXPECT_NE(readme.find("`--input " + choices + "`"), std::string::npos) << "the README's --input row";
    for (const ImageFormat* format : Images()) {
        SCOPED_TRACE(format->Key);
        EXPECT_NE(page.find(".B \\-\\-input " + std::string(format->Key)), std::string::npos);
        EXPECT_NE(readme.find("`--input " + std::string(format->Key) + "`"), std::string::npos);
    }
}

} // namespace
} // namespace vellomar
