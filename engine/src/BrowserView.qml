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
    // The engine's stock dialogs and menus are built from Qt Quick modules this
    // program does not ship; left to them, each request prints a component error
    // and is declined. Declined here instead, quietly; only a page's "leave this
    // page?" question is answered yes, so no page can keep the browser on it.
    onJavaScriptDialogRequested: {
        request.accepted = true;
        if (request.type === JavaScriptDialogRequest.DialogTypeBeforeUnload)
            request.dialogAccept();
        else
            request.dialogReject();
    }
    onContextMenuRequested: request.accepted = true
    onFileDialogRequested: {
        request.accepted = true;
        request.dialogReject();
    }
    onColorDialogRequested: {
        request.accepted = true;
        request.dialogReject();
    }
    onAuthenticationDialogRequested: {
        request.accepted = true;
        request.dialogReject();
    }
    onNewViewRequested: requestPopup(request.destination, request.requestedUrl, request.userInitiated,
                                     adopting => request.openIn(adopting))

    // Asks the engine about a pop-up; adopt(view) puts it into the view the
    // engine made for it, when it made one.
    function requestPopup(destination, target, userInitiated, adopt) {
        adoptingView = null;
        popupRequested(destination, target, userInitiated);
        if (adoptingView)
            adopt(adoptingView);
        adoptingView = null;
    }

    // Tells the engine that the page's process died (RendererRecovery).
    signal rendererDied(int status, int exitCode)
    onRenderProcessTerminated: rendererDied(terminationStatus, exitCode)

    // A script opens no window unless the user is interacting with the page;
    // the page script reports what it asked for instead (popup_requests.js).
    settings.javascriptCanOpenWindows: false
    userScripts: [
        WebEngineScript {
            sourceUrl: "qrc:/engine/popup_requests.js"
            injectionPoint: WebEngineScript.DocumentCreation
            worldId: WebEngineScript.MainWorld
            runOnSubframes: true
        }
    ]
    onJavaScriptConsoleMessage: {
        const report = /^\u2063pop-up request (\d) (.*)$/.exec(message);
        if (report)
            requestPopup(Number(report[1]), report[2], false, adopting => adopting.url = report[2]);
    }
}
