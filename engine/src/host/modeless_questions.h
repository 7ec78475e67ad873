#pragma once

#include <QObject>

namespace engine {

// The questions the toolkit asks from inside the engine's dialogs ("replace
// the existing file?", "file not found") are not modal: a window blocked by a
// modal dialog ignores its close button, and the program's window must close
// whatever is open over it. Watches every widget of the application.
class ModelessQuestions : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

}  // namespace engine
