#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QVector>

// Presses OK on every message box that opens while it lives, and notes what
// each box showed. A box is answered once it is the active window (closed
// sooner, it would leave X giving the focus to a window that is gone), or after
// a bound when it never becomes active. It acts on the box's own events, which
// the box's modal event loop delivers.
class MessageBoxCloser : public QObject {
public:
    struct Box {
        QString title;
        QString text;
        QMessageBox::StandardButtons buttons;
        int buttonCount;
        QMessageBox::Icon icon;
        QWidget *parent;
        bool becameActive;
    };

    MessageBoxCloser() { qApp->installEventFilter(this); }

    QVector<Box> seen;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *box = qobject_cast<QMessageBox *>(watched);
        if (box && event->type() == QEvent::Show)
            QTimer::singleShot(kActiveBoundMs, box, [this, box] { answer(box, false); });
        else if (box && event->type() == QEvent::WindowActivate)
            answer(box, true);
        return false;
    }

private:
    static constexpr int kActiveBoundMs = 5000;

    void answer(QMessageBox *box, bool active)
    {
        if (box == answered_)
            return;
        answered_ = box;
        seen.append({box->windowTitle(), box->text(), box->standardButtons(), box->buttons().size(), box->icon(),
                     box->parentWidget(), active});
        // After the event: the box may still be on its way to the screen.
        QMetaObject::invokeMethod(box->button(QMessageBox::Ok), &QAbstractButton::click, Qt::QueuedConnection);
    }

    QPointer<QMessageBox> answered_;
};
