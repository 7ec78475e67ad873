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

    profile: engineProfile
    settings.unknownUrlSchemePolicy: WebEngineSettings.DisallowUnknownUrlSchemes

    onLoadingChanged: loadEvent(loadRequest.status, loadRequest.errorCode, loadRequest.errorString, loadRequest.url)
    onNewViewRequested: {
        adoptingView = null;
        popupRequested(request.destination, request.requestedUrl, request.userInitiated);
        if (adoptingView)
            request.openIn(adoptingView);
        adoptingView = null;
    }
}
