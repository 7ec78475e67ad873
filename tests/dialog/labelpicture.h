#ifndef LABELPICTURE_H
#define LABELPICTURE_H

#include <QImage>
#include <QLabel>
#include <QRect>
#include <QRegularExpression>

// Where a rich-text label draws its picture: the pixels that change when the
// picture's source is swapped for one that does not exist. A missing picture
// keeps its place in the layout but draws nothing, so the rest of the label
// renders the same.
inline QRect drawnPictureRect(QLabel &label)
{
    QLabel withoutPicture;
    withoutPicture.setText(
        QString(label.text())
            .replace(QRegularExpression(QStringLiteral(":/src/[A-Za-z0-9_.]+")), QStringLiteral(":/missing.png")));
    withoutPicture.setAlignment(label.alignment());
    withoutPicture.setFont(label.font());
    withoutPicture.setPalette(label.palette());
    withoutPicture.resize(label.size());

    const QImage shown = label.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    const QImage hidden = withoutPicture.grab().toImage().convertToFormat(QImage::Format_ARGB32);
    QRect drawn;
    for (int y = 0; y < shown.height(); ++y) {
        for (int x = 0; x < shown.width(); ++x) {
            if (shown.pixel(x, y) != hidden.pixel(x, y))
                drawn |= QRect(x, y, 1, 1);
        }
    }
    return drawn;
}

#endif  // LABELPICTURE_H
