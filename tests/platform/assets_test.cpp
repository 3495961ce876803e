/*
 * Checks the files built into the program and the MIME type chosen from a path. The first test
 * walks the whole table for the rules that lookup and decompression rely on, and the others take
 * single entries, exact path matches, damaged data and file extensions.
 */
#include <gtest/gtest.h>

#include <string>

#include "platform/assets.hpp"
#include "platform/mime.hpp"

namespace qv::platform {
namespace {

TEST(EmbeddedAssets, EveryEntryDecompressesToItsStoredSizeUnderASortedUniquePath) {
    const auto all = embedded_assets();
    ASSERT_FALSE(all.empty());
    // Starts empty, which sorts before a path beginning with a slash, so the first entry passes
    // the same comparison as the rest.
    std::string_view previous;
    for (const auto& asset : all) {
        SCOPED_TRACE(asset.path);
        EXPECT_TRUE(asset.path.starts_with('/'));
        EXPECT_LT(previous, asset.path);  // lookup is a binary search
        previous = asset.path;
        EXPECT_EQ(asset.mime, mime_type_for(asset.path));
        const auto bytes = decompress_asset(asset);
        ASSERT_TRUE(bytes.has_value()) << bytes.error();
        EXPECT_EQ(bytes->size(), asset.size);
    }
}

// The root element's id is looked for in the decompressed text, so an empty or wrong page fails
// here.
TEST(EmbeddedAssets, TheDocumentIsStoredAsHtmlWithItsRootElement) {
    const Asset* index = find_asset("/index.html");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->mime, "text/html");
    const auto html = decompress_asset(*index);
    ASSERT_TRUE(html.has_value());
    EXPECT_NE(html->find("id=\"root\""), std::string::npos);
}

TEST(EmbeddedAssets, LooksUpExactAbsolutePathsOnly) {
    struct Case {
        std::string_view path;
        bool found;
    };
    // A missing leading slash, other letter case or an added closing slash each make a different
    // path.
    const Case cases[] = {
        {"/index.html", true},   {"index.html", false},  {"/INDEX.HTML", false},
        {"/index.html/", false}, {"/missing.js", false}, {"", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(find_asset(c.path) != nullptr, c.found);
    }
}

TEST(EmbeddedAssets, RefusesADamagedStreamOrOneOfAnotherSize) {
    const Asset* index = find_asset("/index.html");
    ASSERT_NE(index, nullptr);
    const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37, 0x42};
    // The declared size equals the number of garbage bytes, so a mere comparison of those two
    // wouldn't refuse it.
    const Asset broken{"/broken.js", "text/javascript", 5, garbage};
    // Intact data with a size one too large, then one too small: the output has to match exactly.
    const Asset longer{index->path, index->mime, index->size + 1, index->data};
    const Asset shorter{index->path, index->mime, index->size - 1, index->data};
    for (const auto* asset : {&broken, &longer, &shorter}) {
        SCOPED_TRACE(asset->size);
        EXPECT_FALSE(decompress_asset(*asset).has_value());
    }
}

TEST(MimeTypes, FollowTheExtensionInAnyLetterCase) {
    struct Case {
        std::string_view path, mime;
    };
    // A dot counts only inside the last part of the path and not at its start, so "/.hidden" and
    // "/dir.v2/file" have no extension.
    const Case cases[] = {
        {"/index.html", "text/html"},
        {"/assets/index-C6P.JS", "text/javascript"},
        {"/assets/style.css", "text/css"},
        {"/assets/inter-latin.woff2", "font/woff2"},
        {"/assets/codicon.ttf", "font/ttf"},
        {"/favicon.ico", "image/x-icon"},
        {"/app-icon.png", "image/png"},
        {"/README", "application/octet-stream"},
        {"/.hidden", "application/octet-stream"},
        {"/dir.v2/file", "application/octet-stream"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(mime_type_for(c.path), c.mime) << c.path;
}

}  // namespace
}  // namespace qv::platform
