import QtQuick 2.15
import QtWebEngine 1.10

// One browser's page. The engine reads its events through the plain-typed
// signals below; the engine's profile comes from the context property.
WebEngineView {
    id: view

    // Set by the engine while it handles newViewRequested: the view that adopts the pop-up.
    property var adoptingView: null

    signal loadEvent(int status, int errorCode, string errorString, url address)
    signal popupRequested(int destination, url target, bool userInitiated)
    signal hostRequest(string kind, QtObject request)

    profile: engineProfile
    settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes

    onLoadingChanged: loadEvent(loadRequest.status, loadRequest.errorCode, loadRequest.errorString, loadRequest.url)
    // What a page asks of its host goes to the engine's own dialogs and menus,
    // which are widgets; the engine's stock ones are built from Qt Quick modules
    // this program does not ship.
    onJavaScriptDialogRequested: hostRequest("script", request)
    onContextMenuRequested: hostRequest("menu", request)
    onFileDialogRequested: hostRequest("file", request)
    onColorDialogRequested: hostRequest("colour", request)
    onAuthenticationDialogRequested: hostRequest("signin", request)
    onFullScreenRequested: request.accept()
    // This program asks nobody for these: the page hears no at once.
    onFeaturePermissionRequested: grantFeaturePermission(securityOrigin, feature, false)
    onNewViewRequested: {
        adoptingView = null;
        popupRequested(request.destination, request.requestedUrl, request.userInitiated);
        if (adoptingView)
            request.openIn(adoptingView);
        adoptingView = null;
    }
}
