#include "popuppreference.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>
#include <QVariant>

namespace {

const char *const key = "VideoActivePopup";
const char *const fileName = "/whetherToPush.ini";

// QSettings reads the file before every write too, and reading a FIFO or a
// device at that path would block or never end. Only a regular file, or
// none yet, is opened.
bool isUsable(const QString &path)
{
    const QFileInfo info(path);
    return !info.exists() || info.isFile();
}

}  // namespace

PopupPreference::PopupPreference(const QString &besideProgram, const QString &inUserConfig)
    : m_besideProgram(besideProgram)
    , m_inUserConfig(inUserConfig)
{}

PopupPreference PopupPreference::ofThisProgram()
{
    return PopupPreference(QCoreApplication::applicationDirPath() + QLatin1String(fileName),
                           QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)
                               + QLatin1String(fileName));
}

QString PopupPreference::writtenFile() const
{
    return QFileInfo(QFileInfo(m_besideProgram).path()).isWritable() ? m_besideProgram : m_inUserConfig;
}

bool PopupPreference::read() const
{
    QString path = writtenFile();
    if (!QFileInfo::exists(path))
        path = path == m_besideProgram ? m_inUserConfig : m_besideProgram;
    if (!isUsable(path))
        return false;
    const QSettings settings(path, QSettings::IniFormat);
    return settings.value(QLatin1String(key), QVariant()).toBool();
}

void PopupPreference::write(int checkState) const
{
    if (checkState != Qt::Checked && checkState != Qt::Unchecked)
        return;
    const QString path = writtenFile();
    if (!isUsable(path))
        return;
    QSettings settings(path, QSettings::IniFormat);
    settings.setValue(QLatin1String(key), checkState == Qt::Checked);
}
