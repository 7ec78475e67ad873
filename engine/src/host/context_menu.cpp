/*
 * Builds a menu from what a page's request says was clicked, with each entry triggering a named
 * web action on the page. Back, Forward and Reload appear only when the click hit no link, image,
 * editable field or selection.
 */
#include "host/context_menu.h"

#include <QPointer>
#include <QUrl>
#include <QWindow>

#include "host/host_window.h"
#include "page/meta_access.h"

namespace engine {

ContextMenu::ContextMenu(const QObject *request, QObject *page, QWindow *pageWindow) : page_(page)
{
    setObjectName(QStringLiteral("contextMenu"));
    placeOver(this, pageWindow);
    // A link around an image makes both of these true, so both copy entries are shown.
    const bool onLink = !request->property("linkUrl").toUrl().isEmpty();
    const bool onImage = enumPropertyKey(request, "mediaType") == "MediaTypeImage";
    const bool editable = request->property("isContentEditable").toBool();
    const bool selected = !request->property("selectedText").toString().isEmpty();

    if (onLink)
        addWebAction(tr("Copy link address"), "CopyLinkToClipboard");
    if (onImage)
        addWebAction(tr("Copy image"), "CopyImageToClipboard");
    if (editable) {
        addSeparator();
        // Each editing entry is always present but disabled when the request's edit flags lack its
        // capability.
        addWebAction(tr("Cut"), "Cut", hasFlag(request, "editFlags", "CanCut"));
        addWebAction(tr("Copy"), "Copy", hasFlag(request, "editFlags", "CanCopy"));
        addWebAction(tr("Paste"), "Paste", hasFlag(request, "editFlags", "CanPaste"));
        addSeparator();
        addWebAction(tr("Select all"), "SelectAll", hasFlag(request, "editFlags", "CanSelectAll"));
    } else if (selected) {
        addSeparator();
        addWebAction(tr("Copy"), "Copy");
    }
    if (!onLink && !onImage && !editable && !selected) {
        addWebAction(tr("Back"), "Back", page->property("canGoBack").toBool());
        addWebAction(tr("Forward"), "Forward", page->property("canGoForward").toBool());
        addWebAction(tr("Reload"), "Reload");
    }
    // Deleted after the chosen action has run, which comes after the hiding.
    connect(this, &QMenu::aboutToHide, this, &QObject::deleteLater);
}

void ContextMenu::addWebAction(const QString &text, const char *action, bool enabled)
{
    // The page may go while the menu is open; the guarded pointer is then null and the chosen
    // entry does nothing.
    QPointer<QObject> page(page_);
    addAction(text, [page, action] {
        if (page)
            triggerWebAction(page, action);
    })->setEnabled(enabled);
}

}  // namespace engine
