#include "runtime/unavailable_notice.h"

#include <QCoreApplication>
#include <QPainter>
#include <QPointer>
#include <QTextOption>
#include <cstdio>
#include <vector>

#include "api/native_window.h"
#include "api/string_conversion.h"
#include "host/window_place.h"
#include "page/shown_address.h"

namespace engine {
namespace {

constexpr int kMargin = 16;
// Used when the browser was to be a top-level window of the window system's size.
constexpr int kDefaultWidth = 600;
constexpr int kDefaultHeight = 200;

// Top-level objects the notices brought along (a wrapper of another program's
// window, or a top-level notice), which nothing else deletes.
std::vector<QPointer<QWindow>> g_owned;

}  // namespace

UnavailableNotice::UnavailableNotice(const QString &text) : text_(text)
{
    // Also the window's name, for whoever reads windows rather than pixels.
    setTitle(text);
}

void UnavailableNotice::show(const CefWindowInfo &info, const QString &address, const QString &reason)
{
    const QString shown = shownAddress(address);
    const QString page = shown.isEmpty() ? tr("The page") : tr("The page %1").arg(shown);
    const QString text = tr("%1 cannot be shown: the web engine is not available (%2).").arg(page, reason);
    std::fprintf(stderr, "%s: %s\n", qPrintable(QCoreApplication::applicationName()), qPrintable(text));

    auto *notice = new UnavailableNotice(text);
    if (isChildWindow(info)) {
        QWindow *parent = ownWindow(info.parent_window);
        if (!parent) {
            parent = QWindow::fromWinId(info.parent_window);
            g_owned.emplace_back(parent);
        }
        placeInside(notice, parent, QRect(info.x, info.y, info.width, info.height));
        // The browser's host resizes the browser, which does not exist; the
        // notice follows its parent instead.
        const auto fill = [notice, parent, x = info.x, y = info.y] {
            setGeometryInHost(notice, QRect(x, y, parent->width() - x, parent->height() - y));
        };
        connect(parent, &QWindow::widthChanged, notice, fill);
        connect(parent, &QWindow::heightChanged, notice, fill);
    } else {
        g_owned.emplace_back(notice);
        notice->setTitle(toQString(info.window_name));
        notice->resize(info.width == CW_USEDEFAULT ? kDefaultWidth : info.width,
                       info.height == CW_USEDEFAULT ? kDefaultHeight : info.height);
    }
    if (info.style & WS_VISIBLE)
        notice->QWindow::show();
}

void UnavailableNotice::closeAll()
{
    for (const QPointer<QWindow> &window : g_owned)
        delete window.data();
    g_owned.clear();
}

void UnavailableNotice::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.fillRect(QRect(QPoint(), size()), Qt::white);
    painter.setPen(Qt::black);
    QTextOption wrapping(Qt::AlignLeft | Qt::AlignTop);
    wrapping.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    painter.drawText(QRectF(QPoint(), size()).adjusted(kMargin, kMargin, -kMargin, -kMargin), text_, wrapping);
}

}  // namespace engine
