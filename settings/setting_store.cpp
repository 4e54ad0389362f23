/*
 * Two stores behind one interface: one opens files in a folder directly, the other runs mcopy on a
 * device or image. Both keep the difference between writing over a file and replacing it, the
 * first through open flags, the second by reading the old content and merging it before the copy.
 * Failures come back as false or nullopt.
 */
#include "setting_store.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTemporaryFile>

#include <fcntl.h>
#include <unistd.h>

namespace dashview {
namespace {

// Files over a megabyte are no setting files; reading stops there.
constexpr qint64 kReadLimit = 1 << 20;

// A write may take only part of the bytes, so the loop goes on from `done` until none are left.
// Empty input succeeds without a write.
bool WriteAll(int fd, const QByteArray &bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::pwrite(fd, bytes.constData() + done, size_t(bytes.size() - done), off_t(done));
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

class FolderStore : public SettingStore {
public:
    explicit FolderStore(const QString &root) : folder_(QDir(root).filePath(QStringLiteral("SETTING"))) {}

    std::optional<QByteArray> Read(const QString &name) const override {
        QFile file(Path(name));
        if (!file.open(QIODevice::ReadOnly))
            return std::nullopt;
        return file.read(kReadLimit);
    }
    // Without O_TRUNC the old tail survives: 60 bytes written over a file of 100 leave bytes 60 to
    // 99 as they were.
    bool WriteOver(const QString &name, const QByteArray &bytes) override { return Write(name, bytes, 0); }
    bool WriteNew(const QString &name, const QByteArray &bytes) override { return Write(name, bytes, O_TRUNC); }
    QString Where() const override { return folder_; }

private:
    QString Path(const QString &name) const { return folder_ + QLatin1Char('/') + name; }
    bool Write(const QString &name, const QByteArray &bytes, int extraFlags) {
        // O_CREAT makes a missing file but no folder, so the open fails when SETTING is not there.
        const int fd =
            ::open(QFile::encodeName(Path(name)).constData(), O_WRONLY | O_CREAT | O_CLOEXEC | extraFlags, 0666);
        if (fd < 0)
            return false;
        bool ok = WriteAll(fd, bytes);
        // close stands first in the condition so that it runs even after a failed write. An error
        // it reports makes the whole write fail.
        ok = ::close(fd) == 0 && ok;
        return ok;
    }

    QString folder_;
};

class MtoolsStore : public SettingStore {
public:
    // The mtools notation for a file system inside an image: the name, two at signs and the byte
    // offset.
    MtoolsStore(const QString &device, quint64 offset)
        : target_(device + QStringLiteral("@@") + QString::number(offset)) {}

    std::optional<QByteArray> Read(const QString &name) const override {
        QByteArray out;
        // The last argument makes mcopy send the file to standard output, which Run collects in
        // `out`.
        if (!Run({QStringLiteral("-n"), QStringLiteral("-i"), target_, CardPath(name), QStringLiteral("-")}, &out))
            return std::nullopt;
        return out.left(kReadLimit);
    }
    bool WriteOver(const QString &name, const QByteArray &bytes) override {
        // mcopy replaces whole files; the tail of a longer one is put back.
        QByteArray content = Read(name).value_or(QByteArray());
        // Grown first when the stored file is shorter or missing. With 40 bytes stored and 60 new
        // ones all 60 are replaced; with 100 stored, bytes 60 to 99 stay.
        if (content.size() < bytes.size())
            content.resize(bytes.size());
        content.replace(0, bytes.size(), bytes);
        return WriteNew(name, content);
    }
    bool WriteNew(const QString &name, const QByteArray &bytes) override {
        QTemporaryFile staged;
        // mcopy opens the staged file by name from another process, so the bytes must have left
        // Qt's buffer before it starts. The file is removed when `staged` goes out of scope, after
        // Run has waited for mcopy.
        if (!staged.open() || staged.write(bytes) != bytes.size() || !staged.flush())
            return false;
        // With -o mcopy overwrites an existing file without asking.
        return Run({QStringLiteral("-o"), QStringLiteral("-i"), target_, staged.fileName(), CardPath(name)}, nullptr);
    }
    QString Where() const override { return target_; }

private:
    static QString CardPath(const QString &name) { return QStringLiteral("::SETTING/") + name; }

    // True only when mcopy was found, ended normally within a minute and returned 0. `out` may be
    // filled even when the result is false, so callers must test the result first.
    static bool Run(const QStringList &args, QByteArray *out) {
        QString mcopy = QStandardPaths::findExecutable(QStringLiteral("mcopy"));
        if (mcopy.isEmpty())
            return false;
        QProcess process;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("MTOOLS_SKIP_CHECK"), QStringLiteral("1"));
        process.setProcessEnvironment(env);
        // With the null device as its input mcopy cannot sit waiting for an answer; a question
        // meets the end of input.
        process.setStandardInputFile(QProcess::nullDevice());
        process.start(mcopy, args);
        if (!process.waitForFinished(60000) || process.exitStatus() != QProcess::NormalExit)
            return false;
        if (out)
            *out = process.readAllStandardOutput();
        return process.exitCode() == 0;
    }

    QString target_;
};

} // namespace

std::unique_ptr<SettingStore> MakeFolderStore(const QString &root) {
    return std::make_unique<FolderStore>(root);
}

std::unique_ptr<SettingStore> MakeMtoolsStore(const QString &device, quint64 offset) {
    return std::make_unique<MtoolsStore>(device, offset);
}

} // namespace dashview
