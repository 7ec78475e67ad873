#include "popuppreference.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QVariant>

namespace {

const char *const key = "VideoActivePopup";

QString filePath()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/whetherToPush.ini");
}

// QSettings reads the file before every write too, and reading a FIFO or a
// device at that path would block or never end. Only a regular file, or
// none yet, is opened.
bool isUsable(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

} // namespace

bool PopupPreference::read()
{
    const QString path = filePath();
    if (!isUsable(path))
        return false;
    const QSettings settings(path, QSettings::IniFormat);
    return settings.value(QLatin1String(key), QVariant()).toBool();
}

void PopupPreference::write(int checkState)
{
    if (checkState != Qt::Checked && checkState != Qt::Unchecked)
        return;
    const QString path = filePath();
    if (!isUsable(path))
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QLatin1String(key), checkState == Qt::Checked);
}
