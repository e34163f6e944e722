/*
 * Checks that appkit::font maps each given font name, including one with a weight suffix, to a
 * family installed here, with the matching boldness and the requested pixel size, as QFontInfo
 * reports after font matching.
 */
#include "appkit/Fonts.h"

#include <QFontInfo>

#include <gtest/gtest.h>

TEST(Fonts, TheWindowsFontNamesResolveToFamiliesOfThisSystem) {
    struct Case {
        const char* name;
        const char* family;
        bool bold;
    };
    const Case cases[] = {
        {"Helvetica", "DejaVu Sans", false},
        {"Helvetica-Bold", "DejaVu Sans", true},
        {"HiraKakuProN-W3", "Noto Sans CJK JP", false},
    };
    for (const Case& c : cases) {
        const QFont font = appkit::font(c.name, 13);
        const QFontInfo info(font);
        EXPECT_EQ(info.family(), c.family) << c.name;
        EXPECT_EQ(info.bold(), c.bold) << c.name;
        EXPECT_EQ(info.pixelSize(), 13) << c.name;
    }
}
