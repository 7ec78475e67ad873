#pragma once

#include <QColorDialog>

class QWindow;

namespace engine {

// The colour chooser for a page's <input type=color>, starting at its colour.
class ColourChooser : public QColorDialog {
    Q_OBJECT

public:
    ColourChooser(QObject *request, QWindow *pageWindow);
};

}  // namespace engine
