// dashview-skin-sheet as a user runs it: the images it writes and its
// answer to a wrong command line.
#include <gtest/gtest.h>

#include <QImage>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStringList>
#include <QTemporaryDir>

namespace {

int RunTool(const QStringList &args) {
    QProcess tool;
    // The tool needs no display; the test's own environment must not give it one.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    tool.setProcessEnvironment(env);
    tool.start(QStringLiteral(SKIN_SHEET_PATH), args);
    if (!tool.waitForFinished(90000))
        return -1;
    return tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
}

TEST(SkinSheetTool, WritesTheSheetAndBothMockUps) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString sheet = dir.filePath("sheet.png"), normal = dir.filePath("normal.png");
    const QString full = dir.filePath("full.png");
    ASSERT_EQ(RunTool({sheet, "--ratio", "2", "--mock-normal", normal, "--mock-full", "1366x768", full}), 0);
    EXPECT_EQ(QImage(sheet).width(), 2480) << "1240 pixels wide at ratio 2";
    EXPECT_EQ(QImage(normal).size(), QSize(1024, 675));
    const QImage fullImage(full);
    ASSERT_EQ(fullImage.size(), QSize(1366, 768));
    // Nothing is left black in the bottom band: the tiles reach both edges.
    for (int x : {0, 4, 683, 1361, 1365})
        EXPECT_NE(fullImage.pixel(x, 768 - 50), qRgb(0, 0, 0)) << x;
}

TEST(SkinSheetTool, RefusesAWrongCommandLine) {
    QTemporaryDir dir;
    const QString out = dir.filePath("x.png");
    const QStringList wrong[] = {
        {},
        {"--ratio", "2"},
        {out, "--ratio"},
        {out, "--ratio", "0"},
        {out, "--mock-full", "800x600", dir.filePath("f.png")}, // narrower than the layout allows
        {out, "--bogus"},
    };
    for (const QStringList &args : wrong)
        EXPECT_EQ(RunTool(args), 2) << args.join(' ').toStdString();
}

TEST(SkinSheetTool, ReportsAnUnwritablePath) {
    EXPECT_EQ(RunTool({"/nonexistent-dir/sheet.png"}), 1);
}

} // namespace
