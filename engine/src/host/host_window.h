#pragma once

class QWidget;
class QWindow;

namespace engine {

// The engine's dialogs and menus are widgets; a program without a widget
// application object gets none, and its pages are answered no.
bool canShowWidgets();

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

// A dialog shown that way that is open over the program's window; null when none is.
QWidget *openQuestionOver(const QWidget *owner);

}  // namespace engine
