#pragma once

#include <QFileDialog>

class QWindow;

namespace engine {

// The desktop's file chooser for a page's <input type=file>: one file, several,
// a folder, or a name to save under, as the page asks; the types the page
// accepts as a filter. Answers the page when it closes; Cancel gives no file.
class FileChooser : public QFileDialog {
    Q_OBJECT

public:
    FileChooser(QObject *request, QWindow *pageWindow);

private:
    static QStringList filtersFor(const QStringList &accepted);
};

}  // namespace engine
