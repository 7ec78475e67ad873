#pragma once

#include <QObject>

class QWidget;
class QWindow;

namespace engine {

// The engine's dialogs and menus are widgets; a program without a widget
// application object gets none, and its pages are answered no.
bool canShowWidgets();

// The top-level window a page's window lives in: the program's window.
QWindow *topLevelWindowOf(QWindow *window);

// The program's widget for that top-level window; null for a window of the
// engine's own or of another program.
QWidget *widgetFor(QWindow *topLevel);

// Makes a top-level widget of the engine's belong to the program's window that
// holds the page: a child of that window's widget (so it stays above it and is
// centred on it), or transient for a window without one. It never keeps the
// program running on its own.
void placeOver(QWidget *widget, QWindow *pageWindow);

// Whether the widget is one of the engine's placed that way.
bool isPlacedOver(const QWidget *widget);

// Shows a dialog placed that way and gives it the keyboard: the user answers it next.
void present(QWidget *widget);

// Asks for the keyboard for the window. A Wayland compositor gives it to new
// windows by itself and refuses the request with a warning, so it is not asked there.
void activate(QWindow *window);

// A dialog shown that way that is open over the program's window; null when none is.
QWidget *openQuestionOver(const QWidget *owner);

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
