// Run-time files: beside the program first (the build folder), else in the
// installed folder of their kind relative to the program; nothing else.
#include "data_files.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

namespace dashview {
namespace {

// Looks files up in throwaway install trees to pin the search order. Each test makes a Layout,
// derives the program folder inside it, creates empty files with Put, and compares the path
// FindRuntimeFileIn returns with one built by Path.
struct Layout {
    QTemporaryDir root;
    QString Path(const QString &relative) const { return QDir::cleanPath(root.filePath(relative)); }
    void Put(const QString &relative) const {
        // A failed ASSERT_TRUE returns from Put alone, so the calling test goes on without the
        // file.
        ASSERT_TRUE(QDir().mkpath(QFileInfo(Path(relative)).path()));
        QFile f(Path(relative));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
};

TEST(DataFiles, BesideTheProgramElseTheInstalledFolderOfItsKind) {
    const struct {
        const char *name;
        RuntimeFileKind kind;
        const char *installed;
    } cases[] = {
        {"GPSMap.htm", RuntimeFileKind::Data, INSTALL_DATADIR "/GPSMap.htm"},
        {"libdashview_webhost.so", RuntimeFileKind::Module, INSTALL_MODULEDIR "/libdashview_webhost.so"},
    };
    for (const auto &c : cases) {
        // A fresh tree per case keeps one case's files out of the next.
        Layout prefix;
        const QString bin = prefix.Path(QStringLiteral(INSTALL_BINDIR)), name = QString::fromUtf8(c.name);
        const QString beside = prefix.Path(QStringLiteral(INSTALL_BINDIR "/") + name);
        // Missing everywhere: the place beside the program is named.
        EXPECT_EQ(FindRuntimeFileIn(bin, name, c.kind), beside) << c.name;
        prefix.Put(QString::fromUtf8(c.installed));
        EXPECT_EQ(FindRuntimeFileIn(bin, name, c.kind), prefix.Path(QString::fromUtf8(c.installed))) << c.name;
        // The installed copy stays in place, so the next lookup has both candidates and shows that
        // the one beside the program wins.
        prefix.Put(QStringLiteral(INSTALL_BINDIR "/") + name);
        EXPECT_EQ(FindRuntimeFileIn(bin, name, c.kind), beside) << c.name;
    }
}

TEST(DataFiles, TheOtherKindsFolderIsNotSearched) {
    Layout prefix;
    // The module folder holds the sole copy, yet the lookup asks for Data, so the answer names the
    // absent file beside the program.
    prefix.Put(QStringLiteral(INSTALL_MODULEDIR "/GPSMap.htm"));
    const QString bin = prefix.Path(QStringLiteral(INSTALL_BINDIR));
    EXPECT_EQ(FindRuntimeFileIn(bin, QStringLiteral("GPSMap.htm"), RuntimeFileKind::Data),
              prefix.Path(QStringLiteral(INSTALL_BINDIR "/GPSMap.htm")));
}

} // namespace
} // namespace dashview
