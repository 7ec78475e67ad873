/*
 * Opens a colour dialog at the colour a page's request holds and answers that request once the
 * dialog closes.
 */
#include "host/colour_chooser.h"

#include <QVariant>

#include "host/host_window.h"
#include "page/meta_access.h"

namespace engine {

ColourChooser::ColourChooser(QObject *request, QWindow *pageWindow)
{
    setObjectName(QStringLiteral("colourChooser"));
    keepRequest(request, this);
    placeOver(this, pageWindow);
    setWindowTitle(tr("Choose a colour"));
    setCurrentColor(request->property("color").value<QColor>());
    // Any result other than Accepted, such as closing the window, rejects the request, so the
    // request gets an answer either way.
    connect(this, &QDialog::finished, this, [this, request](int result) {
        if (result == Accepted)
            QMetaObject::invokeMethod(request, "dialogAccept", Q_ARG(QColor, selectedColor()));
        else
            QMetaObject::invokeMethod(request, "dialogReject");
    });
}

}  // namespace engine
