#include "host/file_dialogs.h"

#include <QDir>
#include <QFileDialog>
#include <QRegularExpression>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>

#include "host/host_window.h"

namespace engine {
namespace {

// The longest name in bytes; Linux file systems take 255, and a number may be added.
constexpr int kMaxNameBytes = 240;
// A longer "extension" is part of the name.
constexpr int kMaxExtensionLength = 16;
constexpr int kMaxNumber = 9999;

// Characters that would hide what a name is: controls (line breaks among
// them) and the marks that change the direction text is shown in.
bool isHidingCharacter(QChar c)
{
    const ushort u = c.unicode();
    return c.category() == QChar::Other_Control || c.category() == QChar::Separator_Line
           || c.category() == QChar::Separator_Paragraph || u == 0x061C || u == 0x200E || u == 0x200F
           || (u >= 0x202A && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

int byteLength(const QString &name)
{
    return QFile::encodeName(name).size();
}

// The extension with its dot, or nothing.
QString extensionOf(const QString &name)
{
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    return dot > 0 && name.size() - dot <= kMaxExtensionLength ? name.mid(dot) : QString();
}

// Whether the folder is the home folder or one that holds it.
bool holdsHome(const QString &folder)
{
    const QString home = QDir::cleanPath(QDir::homePath());
    const QString cleaned = QDir::cleanPath(folder);
    return cleaned == home
           || home.startsWith(cleaned.endsWith(QLatin1Char('/')) ? cleaned : cleaned + QLatin1Char('/'));
}

}  // namespace

QString safeFileName(const QString &suggested)
{
    // Folders in the name are joined into it; "." and ".." are no folders to keep.
    QStringList parts;
    for (const QString &part : suggested.split(QRegularExpression(QStringLiteral("[/\\\\]")), Qt::SkipEmptyParts)) {
        if (part != QLatin1String(".") && part != QLatin1String(".."))
            parts << part;
    }
    QString name = parts.join(QLatin1Char('_'));
    for (QChar &c : name) {
        if (isHidingCharacter(c))
            c = QLatin1Char('_');
    }
    name = name.trimmed();
    // A leading dot hides the file, and may name one the shell or a program reads.
    while (name.startsWith(QLatin1Char('.')))
        name.remove(0, 1);
    name = name.trimmed();
    if (name.isEmpty())
        return QStringLiteral("download");
    if (byteLength(name) <= kMaxNameBytes)
        return name;
    const QString extension = extensionOf(name);
    QString base = name.left(name.size() - extension.size());
    while (!base.isEmpty() && byteLength(base + extension) > kMaxNameBytes) {
        base.chop(1);
        // Never half a character.
        if (!base.isEmpty() && base.at(base.size() - 1).isHighSurrogate())
            base.chop(1);
    }
    return base + extension;
}

QString downloadFolder()
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    // Saved in the home folder, a file named like one of its hidden ones is read by the shell.
    if (folder.isEmpty() || holdsHome(folder))
        folder = QDir(QDir::homePath()).filePath(QStringLiteral("Downloads"));
    QDir().mkpath(folder);
    return folder;
}

QString freeFileName(const QString &folder, const QString &name)
{
    const QDir dir(folder);
    const auto taken = [&dir](const QString &candidate) {
        const QFileInfo file(dir.filePath(candidate));
        return file.exists() || file.isSymLink();
    };
    if (!taken(name))
        return name;
    const QString extension = extensionOf(name);
    const QString base = name.left(name.size() - extension.size());
    for (int number = 1; number <= kMaxNumber; ++number) {
        const QString candidate = QStringLiteral("%1 (%2)%3").arg(base).arg(number).arg(extension);
        if (!taken(candidate))
            return candidate;
    }
    return name;
}

QFileDialog *newSaveDialog(QWindow *pageWindow, const QString &title, const QString &suggestedName)
{
    auto *dialog = new QFileDialog;
    dialog->setWindowTitle(title);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    const QString folder = downloadFolder();
    dialog->setDirectory(folder);
    dialog->selectFile(QDir(folder).filePath(freeFileName(folder, safeFileName(suggestedName))));
    placeOver(dialog, pageWindow);
    return dialog;
}

void deleteToolkitDialog(QDialog *dialog)
{
    // Settings of the user's scope are written only while the dialog goes, on
    // this thread: for that moment they point where nothing can be written.
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, QStringLiteral("/dev/null"));
    delete dialog;
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation));
}

void deleteToolkitDialogLater(QDialog *dialog)
{
    QTimer::singleShot(0, dialog, [dialog] { deleteToolkitDialog(dialog); });
}

}  // namespace engine
