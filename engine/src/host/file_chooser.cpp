/*
 * Builds the desktop file dialog for a page's file request and answers the request when the dialog
 * closes. The constructor reads the request's mode, accepted types and suggested name, and turns
 * them into the dialog's mode, title, filters and preselected file. The static filtersFor turns
 * the accepted types into name filters. The finished handler reports back to the request through
 * dialogAccept or dialogReject.
 */
#include "host/file_chooser.h"

#include <QMimeDatabase>
#include <QVariant>

#include "host/host_window.h"
#include "page/meta_access.h"

namespace engine {

FileChooser::FileChooser(QObject *request, QWindow *pageWindow)
{
    setObjectName(QStringLiteral("fileChooser"));
    keepRequest(request, this);
    placeOver(this, pageWindow);
    // Any mode not matched below, including an empty key, gets the single-existing-file chooser.
    const QByteArray mode = enumPropertyKey(request, "mode");
    if (mode == "FileModeOpenMultiple") {
        setWindowTitle(tr("Open files"));
        setFileMode(ExistingFiles);
    } else if (mode == "FileModeUploadFolder") {
        setWindowTitle(tr("Select a folder to upload"));
        setFileMode(Directory);
        setOption(ShowDirsOnly);
    } else if (mode == "FileModeSave") {
        setWindowTitle(tr("Save file"));
        setAcceptMode(AcceptSave);
        setFileMode(AnyFile);
    } else {
        setWindowTitle(tr("Open file"));
        setFileMode(ExistingFile);
    }
    // With no usable pattern the filter list is empty and the dialog keeps its own default filter.
    const QStringList filters = filtersFor(request->property("acceptedMimeTypes").toStringList());
    if (!filters.isEmpty())
        setNameFilters(filters);
    const QString name = request->property("defaultFileName").toString();
    if (!name.isEmpty())
        selectFile(name);
    // Every close answers once: Accepted sends the selected paths, and any other result, Cancel
    // among them, rejects.
    connect(this, &QDialog::finished, this, [this, request](int result) {
        if (result == Accepted)
            QMetaObject::invokeMethod(request, "dialogAccept", Q_ARG(QStringList, selectedFiles()));
        else
            QMetaObject::invokeMethod(request, "dialogReject");
    });
}

QStringList FileChooser::filtersFor(const QStringList &accepted)
{
    // The page names extensions (".png"), types ("image/png") or families ("image/*").
    const QMimeDatabase types;
    QStringList patterns;
    for (const QString &entry : accepted) {
        if (entry.startsWith(QLatin1Char('.'))) {
            patterns << QLatin1Char('*') + entry;
        } else if (entry.endsWith(QLatin1String("/*"))) {
            const QString family = entry.chopped(1);
            for (const QMimeType &type : types.allMimeTypes()) {
                if (type.name().startsWith(family))
                    patterns << type.globPatterns();
            }
        } else {
            // A name the database does not know yields a type with no glob patterns and adds
            // nothing.
            patterns << types.mimeTypeForName(entry).globPatterns();
        }
    }
    patterns.removeDuplicates();
    if (patterns.isEmpty())
        return {};
    // For example, [".png", "image/png"] gives "*.png" twice, which removeDuplicates cuts to
    // "Accepted files (*.png)", followed by "All files (*)".
    return {tr("Accepted files (%1)").arg(patterns.join(QLatin1Char(' '))), tr("All files (*)")};
}

}  // namespace engine
