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

    onLoadingChanged: {
        if (loadRequest.status === WebEngineView.LoadSucceededStatus)
            answersForm = formSent;
        loadEvent(loadRequest.status, loadRequest.errorCode, loadRequest.errorString, loadRequest.url);
    }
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
    // Whether the page shown is the answer to a form the user sent (or that
    // answer reloaded), which loading it again would send again; known once
    // the answer has loaded.
    property bool answersForm: false
    property bool formSent: false
    // Where the page itself is going, redirects included; the engine's load events
    // do not say so while a load replaces another.
    signal mainFrameNavigation(url address)
    onNavigationRequested: {
        if (!request.isMainFrame)
            return;
        formSent = request.navigationType === WebEngineNavigationRequest.FormSubmittedNavigation
            || (request.navigationType === WebEngineNavigationRequest.ReloadNavigation && answersForm);
        mainFrameNavigation(request.url);
    }

    // A script opens no window unless the user is interacting with the page;
    // the page script reports what it asked for instead (popup_requests.js).
    settings.javascriptCanOpenWindows: false
    userScripts: [
        WebEngineScript {
            name: "popup_requests"
            sourceCode: popupScript
            injectionPoint: WebEngineScript.DocumentCreation
            worldId: WebEngineScript.MainWorld
            runOnSubframes: true
        }
    ]
    // Only a report with the run's mark is the page script's (popupReport, set by the engine).
    onJavaScriptConsoleMessage: {
        const report = message.startsWith(popupReport)
            ? /^(tab|dialog) (.*)$/.exec(message.slice(popupReport.length)) : null;
        if (report && openableByScript(report[2]))
            requestPopup(report[1] === "dialog" ? WebEngineView.NewViewInDialog : WebEngineView.NewViewInTab,
                         report[2], false, adopting => adopting.url = report[2]);
    }
    // What window.open() could ask for (openableSchemes, set by the engine):
    // local files and the engine's own pages stay out of reach unless the page
    // is one of them.
    function openableByScript(address) {
        const scheme = /^([a-z][a-z0-9+.-]*):/i.exec(address);
        if (!scheme)
            return false;
        const name = scheme[1].toLowerCase();
        return openableSchemes.indexOf(name) >= 0 || name === view.url.toString().split(":")[0].toLowerCase();
    }
}
