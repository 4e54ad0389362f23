// Korean texts must come out as Hangul, not as empty boxes: the font Qt picks
// for them, fallbacks included, has the glyphs.
#include <gtest/gtest.h>

#include <QFontDatabase>
#include <QGlyphRun>
#include <QGuiApplication>
#include <QRawFont>
#include <QTextLayout>

namespace {

TEST(KoreanFont, SomeInstalledFamilyWritesKorean) {
    EXPECT_FALSE(QFontDatabase::families(QFontDatabase::Korean).isEmpty());
}

TEST(KoreanFont, QuitQuestionIsShapedWithRealGlyphs) {
    const QString text = QStringLiteral("정말로 종료하시겠습니까?");
    QTextLayout layout(text, QGuiApplication::font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const QList<QGlyphRun> runs = layout.glyphRuns();
    ASSERT_FALSE(runs.isEmpty());
    int hangulRuns = 0;
    for (const QGlyphRun &run : runs) {
        const QRawFont font = run.rawFont();
        for (quint32 glyph : run.glyphIndexes())
            EXPECT_NE(glyph, 0u) << "missing glyph in " << font.familyName().toStdString();
        if (font.supportsCharacter(QChar(0xC815))) // 정
            ++hangulRuns;
    }
    EXPECT_GT(hangulRuns, 0);
}

} // namespace
