#pragma once

#include <QByteArray>
#include <QImage>
#include <QList>
#include <QNetworkAccessManager>
#include <QObject>
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

// One run of the built program on the test's display, started as a user would
// start it, with ways to look inside: the pages its browser holds (the engine's
// DevTools endpoint), its windows, its helper processes, and whether it started
// anything outside itself.
//
// Each run uses a private copy of the built executable (or an installed one of
// its own), so the stored pop-up choice beside it belongs to the run, and a
// PATH whose desktop openers and browsers only write down that they were
// started. The suite's Xvfb runs the tests without a window manager, and some
// of them again under one (openbox); windows are found either way.
//
// All waits are bounded and keep this process's event loop running, so pages
// served by the test keep being answered.
class ProgramRun : public QObject {
    Q_OBJECT

public:
    struct Page {
        QString url;
        QString title;
    };

    explicit ProgramRun(QObject *parent = nullptr);
    // Runs this executable where it lies (an installed one) instead of a copy of the built program.
    explicit ProgramRun(const QString &executable, QObject *parent = nullptr);
    // Kills a program that is still running, so a failed test leaves nothing behind.
    ~ProgramRun() override;

    // Before the start: a variable of the program's environment (HOME, TMPDIR, ...)
    // and the directory it starts in.
    void setEnvironmentVariable(const QString &name, const QString &value);
    // ... or one of this process's variables left out (DISPLAY, for a desktop without X).
    void removeEnvironmentVariable(const QString &name);
    void setWorkingDirectory(const QString &directory);
    // In the sanitizer run, no leak check at the program's end: for a run whose
    // end leaves the toolkit's own memory unaccounted for (say why where it is called).
    void skipLeakCheck();
    // The environment the program is started with, as NAME=VALUE lines in order.
    QStringList startEnvironment() const;

    // Starts the program with these arguments, then the DevTools switch (after
    // the address, where the program passes switches on to the engine).
    bool start(const QStringList &arguments);
    // Starts it with exactly these arguments, for cases where the switch would
    // be one argument too many; pages() gets no answer then.
    bool startWithoutDevTools(const QStringList &arguments);
    // Starts it with raw bytes as argument 1, which a QString cannot carry.
    bool startWithRawAddress(const QByteArray &address);

    // The dialog's window once it is mapped; empty when it does not show in time.
    QString waitForDialog(int timeoutMs = 20000);
    QString dialog() const { return dialog_; }
    // The program's visible top-level windows.
    QStringList topLevelWindows() const;
    // A visible top-level window of the program with that title; empty when none shows in time.
    QString waitForWindow(const QString &title, int timeoutMs = 10000) const;
    // Keys pressed (xdotool names, e.g. "Return", "ctrl+a") and text typed into
    // the window that has the input focus, as a user would.
    bool pressKeys(const QStringList &keys) const;
    bool typeText(const QString &text) const;
    // Every window inside that one, with its place, one a line.
    QString windowTree(const QString &window) const;

    // The page targets the browser holds, in the engine's words; empty when the
    // endpoint does not answer within a few seconds.
    QList<Page> pages();
    QStringList pageUrls();

    // Clicks the copy-link button and closes the confirmation box, found by its title.
    // Empty when the box showed within boundMs and went away again; otherwise what went wrong.
    QString useCopyButton(int boundMs = 10000, const QString &boxTitle = QStringLiteral("提示"));
    // Clicks the QQ picture, a link the dialog hands to the desktop. Empty when
    // a desktop opener was started within boundMs.
    QString useContactLink(int boundMs = 10000);
    // Clicks the "do not pop up again" box. Empty when the stored choice beside
    // the executable flipped within boundMs.
    QString useCheckBox(int boundMs = 10000);
    // Only clicks it.
    bool clickCheckBox() const;
    // Where the run's executable keeps that choice.
    QString storedChoiceFile() const;
    // A real mouse click into the page, at x, y of the browser's window.
    bool clickIntoPage(int x, int y, int button = 1);
    // Windows the engine opened inside the browser's window (a drop-down list's pop-up).
    QStringList windowsInPage() const;
    // What the browser area shows, and the name of the window there.
    QImage browserImage() const;
    // What the whole screen shows.
    QImage screenImage() const;
    QString browserWindowName() const;

    // Processes started by the program (not the program itself) that are still alive.
    QList<qint64> helperProcesses() const;
    // Its page renderers among them: helpers that another helper (the engine's zygote) started.
    QList<qint64> renderers() const;
    // What the fake desktop openers and browsers wrote down; empty when none ran.
    QByteArray externalStarts() const;
    // The environment the last of them got, as NAME=VALUE lines in order.
    QStringList openerEnvironment() const;

    // Lines the program may write on stderr without that being a fault (a
    // regular expression for the whole line).
    void expectStandardError(const QString &pattern);

    // Asks the dialog to close as a window manager's close button does.
    bool requestClose();
    // Waits for the program's end and checks it: exit 0 within boundMs, nothing
    // on stderr but the DevTools notice and the expected lines, and no helper
    // process left. Empty when
    // all holds; otherwise what went wrong.
    QString checkCleanExit(int boundMs = 5000);
    // Both of the above.
    QString closeCleanly(int boundMs = 5000);
    // Milliseconds from the close request to the exit.
    qint64 closeToExitMs() const { return closeToExitMs_; }

    qint64 pid() const { return process_.processId(); }
    QByteArray standardError();
    quint16 devToolsPort() const { return devToolsPort_; }

private:
    void prepareSandbox();
    QProcessEnvironment environment() const;
    QString devToolsSwitch();
    bool launch(const QString &program, const QStringList &arguments);
    QString findTopLevel(const QString &title) const;
    QString browserWindow() const;
    QString contactPanelControl(bool checkBox) const;
    QString contactPicture() const;
    bool storedChoice() const;

    QTemporaryDir sandbox_;
    QString executable_;
    QString marker_;  // the run's entry in its processes' environment
    QProcessEnvironment extraEnvironment_;
    QStringList removedVariables_;
    QList<QRegularExpression> expectedErrors_;
    quint16 devToolsPort_ = 0;
    QProcess process_;
    QByteArray stderr_;
    QString dialog_;
    qint64 closeRequestedAt_ = -1;
    qint64 closeToExitMs_ = -1;
    QNetworkAccessManager network_;
};

// The document a data: address carries (base64 or percent-encoded); null for other addresses.
QByteArray dataAddressContent(const QString &address);
