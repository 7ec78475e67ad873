/*
 * Data-driven Qt Test cases that pin the engine's basic behaviour: string conversion between
 * UTF-8, CefString and QString, Base64 and URI encoding, reference counting, command-line parsing,
 * logging, task posting, environment save and restore, download file naming, and the choice of
 * toolkit platform. The anonymous-namespace helpers are shared by several tests: Tracked counts
 * destructions to show when the last reference went, StderrCapture redirects descriptor 2 into a
 * temporary file, and drainPostedTasks waits for the UI queue to empty. Tests that change the log
 * threshold or process environment undo it themselves, and cleanup resets the log threshold after
 * every test function.
 */
#include <QtTest>

#include <cstdio>
#include <thread>
#include <unistd.h>

#include "api/logging_settings.h"
#include "api/string_conversion.h"
#include "cef_base.h"
#include "cef_command_line.h"
#include "cef_logging.h"
#include "cef_parser.h"
#include "cef_string.h"
#include "cef_task.h"
#include "host/file_dialogs.h"
#include "logcapture.h"
#include "runtime/platform_choice.h"
#include "runtime/user_environment.h"
#include "spin.h"
#include "testmain.h"

namespace {

// Both interfaces inherit CefBaseRefCounted virtually, so an object implementing both holds a
// single base subobject and so a single reference count.
class FirstInterface : public virtual CefBaseRefCounted {
public:
    virtual int first() const = 0;
};

class SecondInterface : public virtual CefBaseRefCounted {
public:
    virtual int second() const = 0;
};

// Counts its own destruction, so a test sees exactly when the last reference went.
class Tracked : public FirstInterface, public SecondInterface {
public:
    // Keeps a reference to the caller's counter, so the counter must outlive the object; it is
    // usually a local in the test body.
    explicit Tracked(int &destroyed) : destroyed_(destroyed) {}
    ~Tracked() override { ++destroyed_; }

    int first() const override { return 1; }
    int second() const override { return 2; }

private:
    // Incremented once by the destructor; tests compare it with 0 or 1 to see whether the last
    // reference has gone.
    int &destroyed_;

    // Provides AddRef, Release, HasOneRef and HasAtLeastOneRef for the one shared base, so every
    // interface pointer to a Tracked adjusts the same count.
    IMPLEMENT_REFCOUNTING(Tracked);
};

// Points file descriptor 2 at a temporary file until finish() or destruction.
class StderrCapture {
public:
    // Redirection starts on construction, so whatever is written to stderr between construction
    // and finish() lands in the temporary file.
    StderrCapture()
    {
        // The temporary file must be open before its handle can be duplicated onto descriptor 2.
        file_.open();
        // Flushes bytes already buffered in the stdio stream so they reach the real stderr and not
        // the capture file.
        std::fflush(stderr);
        // Keeps a duplicate of the original descriptor so restore() can put it back; -1 from dup
        // would make restore() do nothing.
        savedStderr_ = dup(STDERR_FILENO);
        dup2(file_.handle(), STDERR_FILENO);
    }
    ~StderrCapture() { restore(); }

    // Restores stderr before reading, so the file holds everything written during capture; seek(0)
    // rereads it from the start because writes through descriptor 2 moved the shared offset.
    QByteArray finish()
    {
        restore();
        file_.seek(0);
        return file_.readAll();
    }

private:
    // Safe to call more than once: the first call resets savedStderr_ to -1, so the destructor
    // after finish() returns early instead of duplicating a closed descriptor.
    void restore()
    {
        if (savedStderr_ < 0)
            return;
        // Flushes before switching back so bytes buffered during capture land in the file, not in
        // the restored stderr.
        std::fflush(stderr);
        dup2(savedStderr_, STDERR_FILENO);
        close(savedStderr_);
        savedStderr_ = -1;
    }

    QTemporaryFile file_;
    // -1 means no saved descriptor, which both marks the restored state and guards restore().
    int savedStderr_ = -1;
};

// Posts a task and waits until it ran: every task posted before it has run by then.
bool drainPostedTasks()
{
    bool ran = false;
    // Returns false when the post is refused; the closure captures ran by reference, so the wait
    // below must not return before the task has run.
    if (!CefPostTask(TID_UI, CefCreateClosureTask([&ran] { ran = true; })))
        return false;
    // Relies on UI tasks running in posting order, which postedTasksRunLaterInOrder checks, so
    // once this flag is set every earlier task has run too.
    return spinUntil([&ran] { return ran; });
}

}  // namespace

// Lets QFETCH and addColumn use cef_log_severity_t directly in the printedRecord table.
Q_DECLARE_METATYPE(cef_log_severity_t)

class EngineBasicsTest : public QObject {
    Q_OBJECT

private slots:
    void cleanup();

    void stringRoundTrip_data();
    void stringRoundTrip();
    void invalidUtf8BecomesReplacementCharacter_data();
    void invalidUtf8BecomesReplacementCharacter();
    void stringFromNullIsEmpty();

    void base64Encode_data();
    void base64Encode();
    void uriEncode_data();
    void uriEncode();

    void releaseReportsTheLastReference();
    void refPtrCopyMoveAndAssign();
    void interfacesShareOneCount();

    void commandLine_data();
    void commandLine();
    void globalCommandLineComesFromApplicationArguments();

    void dcheckLogsFatalAndContinues();
    void printedRecord_data();
    void printedRecord();
    void sinkReplacesStderrWhileInstalled();
    void sinkHearsMessagesFromManyThreads();

    void currentlyOnUiOnlyOnGuiThread();
    void postedTasksRunLaterInOrder();
    void taskHoldsItsBindingsUntilItRan();
    void refusedPostRunsNothing_data();
    void refusedPostRunsNothing();
    void taskPostedFromWorkerRunsOnGuiThread();

    void environmentGetsBackOnlyWhatTheEngineChanged();

    void pageSuggestedFileNamesAreMadeSafe_data();
    void pageSuggestedFileNamesAreMadeSafe();
    void takenNamesGetANumber_data();
    void takenNamesGetANumber();
    void downloadFolderIsNeverHome_data();
    void downloadFolderIsNeverHome();

    void platformChoice_data();
    void platformChoice();
    void platformChoiceGivenBack_data();
    void platformChoiceGivenBack();
};

// Runs after each test function; printedRecord and sinkReplacesStderrWhileInstalled change the
// global log threshold, and without this reset later tests would log with their last threshold.
void EngineBasicsTest::cleanup()
{
    cef_set_log_min_severity(LOGSEVERITY_DEFAULT);
}

// ---- Strings

void EngineBasicsTest::stringRoundTrip_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("utf16");

    // Each row pairs UTF-8 bytes with the UTF-16 QString spelling the same text; the empty row
    // checks both null forms map to each other.
    QTest::newRow("empty") << QByteArray() << QString();
    QTest::newRow("ascii") << QByteArray("hello, world") << QString::fromUtf16(u"hello, world");
    QTest::newRow("cjk") << QByteArray("\xE4\xB8\xAD\xE6\x96\x87") << QString::fromUtf16(u"\u4E2D\u6587");
    // The character outside the BMP takes four UTF-8 bytes but a two-unit surrogate pair in
    // UTF-16, so this row catches conversions that count bytes instead of code units.
    QTest::newRow("emoji outside the BMP") << QByteArray("a\xF0\x9F\x98\x80z") << QString::fromUtf16(u"a\xD83D\xDE00z");
    // Explicit lengths keep the embedded nul; without them both literals would stop at the nul and
    // the row would only test "a".
    QTest::newRow("embedded nul") << QByteArray("a\0b", 3) << QString::fromUtf16(u"a\0b", 3);
}

void EngineBasicsTest::stringRoundTrip()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, utf16);

    // Builds the CefString from std::string, i.e. from UTF-8, and then checks all four directions
    // of conversion against it.
    const CefString text(utf8.toStdString());
    QCOMPARE(engine::toQString(text), utf16);
    // length() counts UTF-16 code units: the emoji row has 6 UTF-8 bytes but 4 units, a + two
    // surrogates + z.
    QCOMPARE(text.length(), std::size_t(utf16.size()));
    QCOMPARE(text.empty(), utf8.isEmpty());
    QCOMPARE(QByteArray::fromStdString(text.ToString()), utf8);
    // Goes QString to CefString to UTF-8, the reverse path of the check two lines up, so both
    // helpers in api/string_conversion.h are covered by one row.
    QCOMPARE(QByteArray::fromStdString(engine::toCefString(utf16).ToString()), utf8);
}

void EngineBasicsTest::invalidUtf8BecomesReplacementCharacter_data()
{
    QTest::addColumn<QByteArray>("utf8");
    QTest::addColumn<QString>("validPart");

    // Each malformed input must yield at least one replacement character while the valid letters
    // around it survive unchanged.
    QTest::newRow("stray continuation byte") << QByteArray("a\x80z") << "az";
    QTest::newRow("0xFF") << QByteArray("a\xFFz") << "az";
    QTest::newRow("encoded surrogate") << QByteArray("a\xED\xA0\x80z") << "az";
    // A sequence cut off at the end of input still produces a replacement, not a silent truncation
    // or a read past the end.
    QTest::newRow("truncated sequence at end") << QByteArray("a\xE4\xB8") << "a";
}

void EngineBasicsTest::invalidUtf8BecomesReplacementCharacter()
{
    QFETCH(QByteArray, utf8);
    QFETCH(QString, validPart);

    // The exact number of replacement characters per bad sequence is not fixed by these checks;
    // they only require one to be present and the rest intact.
    const QString text = engine::toQString(CefString(utf8.toStdString()));
    QVERIFY(text.contains(QChar::ReplacementCharacter));
    // Removing every replacement character must leave exactly the valid letters, so nothing else
    // was dropped or altered.
    QCOMPARE(QString(text).remove(QChar::ReplacementCharacter), validPart);
    // Converting back gives well-formed UTF-8 with the replacements encoded.
    QCOMPARE(QByteArray::fromStdString(CefString(utf8.toStdString()).ToString()), text.toUtf8());
}

void EngineBasicsTest::stringFromNullIsEmpty()
{
    // A null pointer of either character type yields an empty string, not a crash; the casts pick
    // the UTF-8 and UTF-16 constructors.
    QVERIFY(CefString(static_cast<const char *>(nullptr)).empty());
    QVERIFY(CefString(static_cast<const char16_t *>(nullptr)).empty());
}

// ---- Encoders

void EngineBasicsTest::base64Encode_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<QString>("encoded");

    QTest::newRow("empty") << QByteArray() << "";
    // The rows through foobar cover input lengths 0 to 6, so every padding case appears: 1 byte
    // remaining gives two '=' and 2 bytes give one.
    QTest::newRow("f") << QByteArray("f") << "Zg==";
    QTest::newRow("fo") << QByteArray("fo") << "Zm8=";
    QTest::newRow("foo") << QByteArray("foo") << "Zm9v";
    QTest::newRow("foob") << QByteArray("foob") << "Zm9vYg==";
    QTest::newRow("fooba") << QByteArray("fooba") << "Zm9vYmE=";
    QTest::newRow("foobar") << QByteArray("foobar") << "Zm9vYmFy";
    // Base64 takes a pointer and length, so an embedded nul is encoded like any other byte.
    QTest::newRow("nul inside") << QByteArray("a\0b", 3) << "YQBi";
    QTest::newRow("0x00 and 0xFF") << QByteArray("\x00\xFF", 2) << "AP8=";
    QTest::newRow("all ones") << QByteArray("\xFF\xFF\xFF") << "////";
    // The output uses '+' and '/' for the two top alphabet values, not a URL-safe alphabet.
    QTest::newRow("plus and slash") << QByteArray("\xFB\xFF") << "+/8=";
    // 60 bytes form 20 three-byte groups, 20 × 4 = 80 characters, all 'A' because the input is all
    // zeros, with no line breaks inserted.
    QTest::newRow("long, no line breaks") << QByteArray(60, '\0') << QString(80, QLatin1Char('A'));
}

void EngineBasicsTest::base64Encode()
{
    QFETCH(QByteArray, data);
    QFETCH(QString, encoded);

    QCOMPARE(engine::toQString(CefBase64Encode(data.constData(), std::size_t(data.size()))), encoded);
}

void EngineBasicsTest::uriEncode_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("usePlus");
    QTest::addColumn<QString>("encoded");

    // Each special character must be percent-encoded the same way with and without use_plus; only
    // the space is affected by that flag.
    const std::pair<const char *, const char *> specials[] = {
        {"?", "%3F"},  {">", "%3E"}, {"=", "%3D"}, {"<", "%3C"}, {";", "%3B"},  {"+", "%2B"}, {"'", "%27"},
        {"&", "%26"},  {"%", "%25"}, {"$", "%24"}, {"#", "%23"}, {"\"", "%22"}, {"!", "%21"}, {"[", "%5B"},
        {"\\", "%5C"}, {"]", "%5D"}, {"^", "%5E"}, {"`", "%60"}, {"{", "%7B"},  {"|", "%7C"}, {"}", "%7D"},
    };
    for (const auto &[special, escape] : specials) {
        // Adds two rows per special character, one for each value of use_plus, with the same
        // expected escape.
        for (const bool usePlus : {false, true})
            QTest::addRow("special %s%s", special, usePlus ? " (use_plus)" : "")
                << QString::fromLatin1(special) << usePlus << QString::fromLatin1(escape);
    }

    QTest::newRow("space") << "a b" << false << "a%20b";
    QTest::newRow("space with use_plus") << "a b" << true << "a+b";
    // With use_plus a literal '+' is still escaped as %2B, so after decoding it cannot be confused
    // with a plus that stands for a space.
    QTest::newRow("plus stays escaped with use_plus") << "a+b c" << true << "a%2Bb+c";
    // Control characters, including DEL, are escaped with upper-case hex.
    QTest::newRow("control characters") << QString::fromUtf16(u"\x01\t\n\r\x1F\x7F") << false << "%01%09%0A%0D%1F%7F";
    QTest::newRow("nul") << QString::fromUtf16(u"a\0b", 3) << false << "a%00b";
    // Non-ASCII text is percent-encoded byte by byte from its UTF-8 form, so one character yields
    // two, three or four escapes.
    QTest::newRow("two-byte utf-8") << QString::fromUtf16(u"\u00E9") << false << "%C3%A9";
    QTest::newRow("cjk") << QString::fromUtf16(u"\u4E2D") << false << "%E4%B8%AD";
    QTest::newRow("outside the BMP") << QString::fromUtf16(u"\xD83D\xDE00") << false << "%F0%9F%98%80";
    // These characters pass through unescaped; the check fixes that set for every caller.
    QTest::newRow("untouched") << "AZaz09/-._~:@()*," << false << "AZaz09/-._~:@()*,";
    // Base64 text is not URI-safe as is: '+' and '=' are escaped while '/' passes through.
    QTest::newRow("base64 text") << "ab+/cd==" << false << "ab%2B/cd%3D%3D";
    QTest::newRow("empty") << "" << true << "";
}

void EngineBasicsTest::uriEncode()
{
    QFETCH(QString, text);
    QFETCH(bool, usePlus);
    QFETCH(QString, encoded);

    // Goes through toCefString and back, so the test also relies on the string conversions checked
    // above.
    QCOMPARE(engine::toQString(CefURIEncode(engine::toCefString(text), usePlus)), encoded);
}

// ---- Counting

void EngineBasicsTest::releaseReportsTheLastReference()
{
    int destroyed = 0;
    // A freshly constructed object starts with no references; the first AddRef takes it to exactly
    // one.
    Tracked *object = new Tracked(destroyed);
    QVERIFY(!object->HasAtLeastOneRef());

    object->AddRef();
    QVERIFY(object->HasOneRef());
    object->AddRef();
    QVERIFY(!object->HasOneRef());
    QVERIFY(object->HasAtLeastOneRef());

    // Release returns false while references remain and true for the one that destroyed the
    // object.
    QVERIFY(!object->Release());
    QCOMPARE(destroyed, 0);
    QVERIFY(object->HasOneRef());
    // After this call the object is deleted; object must not be touched again.
    QVERIFY(object->Release());
    QCOMPARE(destroyed, 1);
}

void EngineBasicsTest::refPtrCopyMoveAndAssign()
{
    int destroyed = 0;
    // Assigning a raw pointer to a CefRefPtr adds the first reference, so owner alone holds it.
    CefRefPtr<Tracked> owner = new Tracked(destroyed);
    QVERIFY(owner->HasOneRef());
    {
        // Copying adds a reference and leaving the scope drops it, which the HasOneRef check after
        // the block confirms.
        const CefRefPtr<Tracked> copy = owner;
        QVERIFY(!owner->HasOneRef());
        QVERIFY(copy == owner);
    }
    QVERIFY(owner->HasOneRef());

    // Moving transfers the reference without touching the count and leaves the source null.
    CefRefPtr<Tracked> moved = std::move(owner);
    QVERIFY(!owner);
    QVERIFY(owner == nullptr);
    QVERIFY(moved->HasOneRef());

    // Self-assignment in every form keeps the only reference alive.
    CefRefPtr<Tracked> &alias = moved;
    // Copy from itself: the pointer must add the new reference before releasing the old one, or
    // the only reference would be dropped and the object deleted.
    moved = alias;
    // Raw-pointer self-assignment takes the same path as the copy above.
    moved = alias.get();
    // Self-move: the object must survive and keep exactly one reference, not end up null.
    moved = std::move(alias);
    QCOMPARE(destroyed, 0);
    QVERIFY(moved->HasOneRef());

    int otherDestroyed = 0;
    CefRefPtr<Tracked> other = new Tracked(otherDestroyed);
    QVERIFY(other != moved);
    // Replacing the target releases the old object, its only reference, so its counter goes to 1
    // while other now has two holders.
    moved = other;
    QCOMPARE(destroyed, 1);
    QVERIFY(!other->HasOneRef());

    // Assigning nullptr releases moved's hold on other, leaving other as the sole holder.
    moved = nullptr;
    QVERIFY(other->HasOneRef());
    // Assigning an empty CefRefPtr releases the last reference just as nullptr does.
    other = CefRefPtr<Tracked>();
    QCOMPARE(otherDestroyed, 1);
}

void EngineBasicsTest::interfacesShareOneCount()
{
    int destroyed = 0;
    CefRefPtr<Tracked> object = new Tracked(destroyed);
    // Upcasts to each interface share one count, so the four pointers hold four references to the
    // same object.
    CefRefPtr<FirstInterface> first = object;
    CefRefPtr<SecondInterface> second = object;
    // Converting through FirstInterface reaches the one virtual CefBaseRefCounted subobject that
    // SecondInterface also uses.
    CefRefPtr<CefBaseRefCounted> base = first;
    QVERIFY(first == object);
    QCOMPARE(first->first(), 1);
    QCOMPARE(second->second(), 2);

    // Dropping three of the four holders leaves the base pointer as the only reference, so the
    // object must still exist.
    object = nullptr;
    first = nullptr;
    second = nullptr;
    QCOMPARE(destroyed, 0);
    QVERIFY(base->HasOneRef());
    QVERIFY(base->HasAtLeastOneRef());
    base = nullptr;
    QCOMPARE(destroyed, 1);
}

// ---- Command line

using SwitchMap = QMap<QString, QString>;

void EngineBasicsTest::commandLine_data()
{
    QTest::addColumn<QStringList>("argv");
    QTest::addColumn<QString>("program");
    QTest::addColumn<SwitchMap>("switches");
    QTest::addColumn<QStringList>("absentSwitches");
    QTest::addColumn<QStringList>("arguments");

    // With no arguments at all the program is empty, no switch is found and the argument list is
    // empty.
    QTest::newRow("nothing") << QStringList() << "" << SwitchMap() << QStringList{QStringLiteral("url")}
                             << QStringList();
    QTest::newRow("program only") << QStringList{QStringLiteral("/usr/bin/app")} << "/usr/bin/app" << SwitchMap()
                                  << QStringList{QStringLiteral("url")} << QStringList();
    // Both one and two leading dashes start a switch, '=' separates a value which may itself
    // contain '=' and '&', and a trailing '=' gives an empty value.
    QTest::newRow("forms of switches") << QStringList{QStringLiteral("app"),
                                                      QStringLiteral("--use-views"),
                                                      QStringLiteral("--url=http://h/?a=b&c=d"),
                                                      QStringLiteral("-single"),
                                                      QStringLiteral("-k=v"),
                                                      QStringLiteral("--empty=")}
                                       << "app"
                                       << SwitchMap{{QStringLiteral("use-views"), QString()},
                                                    {QStringLiteral("url"), QStringLiteral("http://h/?a=b&c=d")},
                                                    {QStringLiteral("single"), QString()},
                                                    {QStringLiteral("k"), QStringLiteral("v")},
                                                    {QStringLiteral("empty"), QString()}}
                                       << QStringList{QStringLiteral("--use-views"), QStringLiteral("use"),
                                                      QStringLiteral("views")}
                                       << QStringList();
    // Arguments may appear before and after switches and keep their order; a plain argument is not
    // also a switch.
    QTest::newRow("arguments between switches")
        << QStringList{QStringLiteral("app"), QStringLiteral("page.html"), QStringLiteral("--a=1"),
                       QStringLiteral("second")}
        << "app" << SwitchMap{{QStringLiteral("a"), QStringLiteral("1")}} << QStringList{QStringLiteral("page.html")}
        << QStringList{QStringLiteral("page.html"), QStringLiteral("second")};
    // The first "--" ends switch parsing: later items, including a second "--", are kept as plain
    // arguments in order.
    QTest::newRow("double dash ends switches")
        << QStringList{QStringLiteral("app"), QStringLiteral("--a"), QStringLiteral("--"), QStringLiteral("--b=2"),
                       QStringLiteral("-c"),  QStringLiteral("--"),  QStringLiteral("x")}
        << "app" << SwitchMap{{QStringLiteral("a"), QString()}} << QStringList{QStringLiteral("b"), QStringLiteral("c")}
        << QStringList{QStringLiteral("--b=2"), QStringLiteral("-c"), QStringLiteral("--"), QStringLiteral("x")};
    // A single "-" is not a switch prefix and is kept as an argument.
    QTest::newRow("lone dash is an argument") << QStringList{QStringLiteral("app"), QStringLiteral("-")} << "app"
                                              << SwitchMap() << QStringList() << QStringList{QStringLiteral("-")};
    // When a switch repeats, the value given last is the one returned.
    QTest::newRow("later repeat wins") << QStringList{QStringLiteral("app"), QStringLiteral("--a=1"),
                                                      QStringLiteral("--a=2")}
                                       << "app" << SwitchMap{{QStringLiteral("a"), QStringLiteral("2")}}
                                       << QStringList() << QStringList();
    // Switch names are compared with their case, so a lower-case lookup does not find a mixed-case
    // switch.
    QTest::newRow("names keep their case") << QStringList{QStringLiteral("app"), QStringLiteral("--Use-Views")} << "app"
                                           << SwitchMap{{QStringLiteral("Use-Views"), QString()}}
                                           << QStringList{QStringLiteral("use-views")} << QStringList();
    QTest::newRow("non-ascii") << QStringList{QStringLiteral("app"), QString::fromUtf16(u"--title=\u4E2D\u6587"),
                                              QString::fromUtf16(u"\u00E9")}
                               << "app" << SwitchMap{{QStringLiteral("title"), QString::fromUtf16(u"\u4E2D\u6587")}}
                               << QStringList() << QStringList{QString::fromUtf16(u"\u00E9")};
}

void EngineBasicsTest::commandLine()
{
    QFETCH(QStringList, argv);
    QFETCH(QString, program);
    QFETCH(SwitchMap, switches);
    QFETCH(QStringList, absentSwitches);
    QFETCH(QStringList, arguments);

    std::vector<std::string> utf8Argv;
    for (const QString &argument : argv)
        utf8Argv.push_back(argument.toStdString());
    // argv is passed as UTF-8, so the non-ASCII row checks that switch values and arguments come
    // back as the same Unicode text.
    const CefRefPtr<CefCommandLine> commandLine = CefCommandLine::CreateCommandLine(utf8Argv);

    QCOMPARE(engine::toQString(commandLine->GetProgram()), program);
    for (auto it = switches.cbegin(); it != switches.cend(); ++it) {
        QVERIFY2(commandLine->HasSwitch(engine::toCefString(it.key())), qPrintable(it.key()));
        QCOMPARE(engine::toQString(commandLine->GetSwitchValue(engine::toCefString(it.key()))), it.value());
    }
    // A missing switch reports an empty value rather than failing.
    for (const QString &name : absentSwitches) {
        QVERIFY2(!commandLine->HasSwitch(engine::toCefString(name)), qPrintable(name));
        QVERIFY(commandLine->GetSwitchValue(engine::toCefString(name)).empty());
    }
    QStringList actualArguments;
    for (const CefString &argument : commandLine->GetArguments())
        actualArguments << engine::toQString(argument);
    QCOMPARE(actualArguments, arguments);
    // HasArguments must agree with the argument list being empty or not.
    QCOMPARE(commandLine->HasArguments(), !arguments.isEmpty());
}

void EngineBasicsTest::globalCommandLineComesFromApplicationArguments()
{
    // The global command line is built from this process's arguments; the first of them must come
    // back as the program.
    const CefRefPtr<CefCommandLine> global = CefCommandLine::GetGlobalCommandLine();
    QVERIFY(global);
    QCOMPARE(engine::toQString(global->GetProgram()), QCoreApplication::arguments().constFirst());
    // A second call returns the same object, not a fresh parse.
    QVERIFY(CefCommandLine::GetGlobalCommandLine() == global);
}

// ---- Logging

void EngineBasicsTest::dcheckLogsFatalAndContinues()
{
    // While a LogCapture is alive, log records go to it so their fields can be checked.
    LogCapture capture;
    int value = 2;

    // A passing check logs nothing.
    DCHECK(value == 2);
    QVERIFY(capture.records().empty());

    // Must stay directly above the failing DCHECK: __LINE__ + 1 is that check's line, and anything
    // inserted between them breaks the line comparison.
    const int checkLine = __LINE__ + 1;
    DCHECK(value == 1);
    ++value;  // still reached: a failed check does not end the caller

    // The increment after the failed check ran, so value went from 2 to 3.
    QCOMPARE(value, 3);
    const std::vector<LogRecord> records = capture.records();
    QCOMPARE(records.size(), std::size_t(1));
    const LogRecord &record = records.front();
    QVERIFY2(QString::fromStdString(record.file).endsWith(QLatin1String("tst_engine_basics.cpp")), record.file.c_str());
    QCOMPARE(record.line, checkLine);
    // The failed check is recorded with severity 3, and its message is the condition's text after
    // "Check failed: ".
    QCOMPARE(record.severity, 3);
    QCOMPARE(QString::fromStdString(record.message), QStringLiteral("Check failed: value == 1. "));
}

void EngineBasicsTest::printedRecord_data()
{
    QTest::addColumn<cef_log_severity_t>("threshold");
    QTest::addColumn<int>("severity");
    QTest::addColumn<QByteArray>("printed");

    // The shared tail of a printed record; the severity name and file are prepended per row,
    // giving the form [SEVERITY:file(line)] message.
    const QByteArray record = "(42)] message\n";
    // A row prints when the record's severity is at or above the threshold and prints nothing
    // otherwise; DISABLE hides even fatal records.
    QTest::newRow("default prints info") << LOGSEVERITY_DEFAULT << int(LOGGING_INFO) << "[INFO:unit.cpp" + record;
    QTest::newRow("default hides verbose") << LOGSEVERITY_DEFAULT << int(LOGGING_VERBOSE) << QByteArray();
    QTest::newRow("verbose prints verbose")
        << LOGSEVERITY_VERBOSE << int(LOGGING_VERBOSE) << "[VERBOSE:unit.cpp" + record;
    QTest::newRow("info prints warning") << LOGSEVERITY_INFO << int(LOGGING_WARNING) << "[WARNING:unit.cpp" + record;
    QTest::newRow("warning hides info") << LOGSEVERITY_WARNING << int(LOGGING_INFO) << QByteArray();
    QTest::newRow("warning prints error") << LOGSEVERITY_WARNING << int(LOGGING_ERROR) << "[ERROR:unit.cpp" + record;
    QTest::newRow("error hides warning") << LOGSEVERITY_ERROR << int(LOGGING_WARNING) << QByteArray();
    QTest::newRow("error prints fatal") << LOGSEVERITY_ERROR << int(LOGGING_FATAL) << "[FATAL:unit.cpp" + record;
    QTest::newRow("fatal hides error") << LOGSEVERITY_FATAL << int(LOGGING_ERROR) << QByteArray();
    QTest::newRow("fatal prints fatal") << LOGSEVERITY_FATAL << int(LOGGING_FATAL) << "[FATAL:unit.cpp" + record;
    QTest::newRow("disable hides fatal") << LOGSEVERITY_DISABLE << int(LOGGING_FATAL) << QByteArray();
}

void EngineBasicsTest::printedRecord()
{
    QFETCH(cef_log_severity_t, threshold);
    QFETCH(int, severity);
    QFETCH(QByteArray, printed);

    // Set before capturing; cleanup puts the threshold back after each row.
    cef_set_log_min_severity(threshold);
    // Capture begins after the threshold is set, so only the record below can appear in the
    // captured bytes.
    StderrCapture stderrCapture;
    // The full path is given, but the expected output names only the file's last component.
    cef_log("/home/dev/project/src/unit.cpp", 42, severity, "message");
    QCOMPARE(stderrCapture.finish(), printed);
}

void EngineBasicsTest::sinkReplacesStderrWhileInstalled()
{
    // With the threshold at DISABLE nothing reaches stderr, yet both sinks below still receive
    // their records, so sinks are not filtered by the threshold.
    cef_set_log_min_severity(LOGSEVERITY_DISABLE);
    StderrCapture stderrCapture;
    {
        LogCapture outer;
        {
            // The innermost sink installed receives messages while it exists; the outer sink gets
            // nothing from that time.
            LogCapture inner;
            cef_log("a.cpp", 1, LOGGING_INFO, "to inner");
            QCOMPARE(inner.records().size(), std::size_t(1));
            QCOMPARE(inner.records().front().message, std::string("to inner"));
        }
        // Once the inner sink is gone, messages go to the outer one again.
        cef_log("b.cpp", 2, LOGGING_VERBOSE, "to outer");
        QCOMPARE(outer.records().size(), std::size_t(1));
        QCOMPARE(outer.records().front().message, std::string("to outer"));
    }
    // With no sink installed and the threshold back at default, an error record goes to stderr;
    // the captured bytes then hold only this line, so neither earlier message reached stderr.
    cef_set_log_min_severity(LOGSEVERITY_DEFAULT);
    cef_log("c.cpp", 3, LOGGING_ERROR, "to stderr");
    QCOMPARE(stderrCapture.finish(), QByteArray("[ERROR:c.cpp(3)] to stderr\n"));
}

void EngineBasicsTest::sinkHearsMessagesFromManyThreads()
{
    constexpr int threadCount = 4;
    constexpr int messagesPerThread = 500;
    LogCapture capture;
    std::vector<std::thread> threads;
    for (int i = 0; i < threadCount; ++i) {
        // Each worker logs 500 times with no synchronisation of its own, so the sink must be safe
        // to call from several threads at once.
        threads.emplace_back([] {
            for (int message = 0; message < messagesPerThread; ++message)
                cef_log(__FILE__, __LINE__, LOGGING_INFO, "from a worker");
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    // 4 × 500 = 2000 records: any lost or duplicated record changes this count.
    QCOMPARE(capture.records().size(), std::size_t(threadCount * messagesPerThread));
}

// ---- Threads and tasks

void EngineBasicsTest::currentlyOnUiOnlyOnGuiThread()
{
    // The test runs on the GUI thread, which counts as the UI thread and as neither the IO nor the
    // file thread.
    QVERIFY(CefCurrentlyOn(TID_UI));
    QVERIFY(!CefCurrentlyOn(TID_IO));
    QVERIFY(!CefCurrentlyOn(TID_FILE_BACKGROUND));

    // Starts as true so the check below only passes if the worker actually assigned false.
    bool onUiFromWorker = true;
    std::thread([&onUiFromWorker] { onUiFromWorker = CefCurrentlyOn(TID_UI); }).join();
    QVERIFY(!onUiFromWorker);
}

void EngineBasicsTest::postedTasksRunLaterInOrder()
{
    QList<int> ran;
    // Each closure copies its own i, so the recorded order shows the running order, not the
    // captured value at the end of the loop.
    for (int i = 0; i < 5; ++i)
        QVERIFY(CefPostTask(TID_UI, CefCreateClosureTask([&ran, i] { ran << i; })));
    // Posting never runs a task synchronously, not even from the UI thread itself.
    QVERIFY(ran.isEmpty());
    QVERIFY(spinUntil([&ran] { return ran.size() == 5; }));
    QCOMPARE(ran, (QList<int>{0, 1, 2, 3, 4}));
}

void EngineBasicsTest::taskHoldsItsBindingsUntilItRan()
{
    int destroyed = 0;
    int destroyedWhileRunning = -1;
    {
        // The closure copies the CefRefPtr, so the object stays alive after bound leaves its scope
        // until the task is done with it.
        const CefRefPtr<Tracked> bound = new Tracked(destroyed);
        QVERIFY(CefPostTask(TID_UI, CefCreateClosureTask([bound, &destroyed, &destroyedWhileRunning] {
                                destroyedWhileRunning = destroyed;
                            })));
    }
    // Only the task's copy holds the object now, and the task has not run.
    QCOMPARE(destroyed, 0);

    // The next task in the queue already finds the first one and its binding gone.
    int destroyedWhenNextRan = -1;
    // Queued after the first task; when it runs, the first task has run and been released along
    // with its binding, so the counter reads 1, while the first task itself saw 0.
    QVERIFY(CefPostTask(TID_UI, CefCreateClosureTask([&] { destroyedWhenNextRan = destroyed; })));
    QVERIFY(spinUntil([&] { return destroyedWhenNextRan != -1; }));
    QCOMPARE(destroyedWhenNextRan, 1);
    QCOMPARE(destroyedWhileRunning, 0);
}

void EngineBasicsTest::refusedPostRunsNothing_data()
{
    QTest::addColumn<int>("thread");
    QTest::addColumn<bool>("withTask");

    // Posting to the file or IO thread is refused, as is posting no task to the UI thread.
    QTest::newRow("file thread") << int(TID_FILE_BACKGROUND) << true;
    QTest::newRow("io thread") << int(TID_IO) << true;
    QTest::newRow("no task") << int(TID_UI) << false;
}

void EngineBasicsTest::refusedPostRunsNothing()
{
    QFETCH(int, thread);
    QFETCH(bool, withTask);

    int destroyed = 0;
    bool ran = false;
    {
        const CefRefPtr<Tracked> bound = new Tracked(destroyed);
        // The task is created but refused; the checks below show it is dropped at once together
        // with its binding.
        const CefRefPtr<CefTask> task = withTask ? CefCreateClosureTask([bound, &ran] { ran = true; }) : nullptr;
        // Refused posts return false; the conversion back to CefThreadId restores the enum stored
        // as int in the table.
        QVERIFY(!CefPostTask(CefThreadId(thread), task));
    }
    // The object is destroyed as soon as the scope's reference is gone, so the refused post kept
    // no reference to the task.
    QCOMPARE(destroyed, 1);
    // Draining the UI queue then shows the refused task never ran later either.
    QVERIFY(drainPostedTasks());
    QVERIFY(!ran);
}

void EngineBasicsTest::taskPostedFromWorkerRunsOnGuiThread()
{
    bool posted = false;
    QThread *ranOn = nullptr;
    bool currentlyOnUi = false;
    // Posting happens on a plain std::thread, not a Qt thread, and the worker is joined before
    // waiting, so only the GUI thread's event loop can run the task.
    std::thread worker([&] {
        posted = CefPostTask(TID_UI, CefCreateClosureTask([&ranOn, &currentlyOnUi] {
                                 ranOn = QThread::currentThread();
                                 currentlyOnUi = CefCurrentlyOn(TID_UI);
                             }));
    });
    worker.join();
    QVERIFY(posted);
    // The task sets ranOn last-but-one and currentlyOnUi last, but both are read only after
    // spinning on the GUI thread, which is where the task runs.
    QVERIFY(spinUntil([&ranOn] { return ranOn != nullptr; }));
    QCOMPARE(ranOn, QCoreApplication::instance()->thread());
    QVERIFY(currentlyOnUi);
}

// The engine's variables are set in two steps, at the runtime's start and at
// the web engine's; each gives back what it changed and removes what was added
// meanwhile, and keeps what the program itself did between them.
void EngineBasicsTest::environmentGetsBackOnlyWhatTheEngineChanged()
{
    // Baseline: one variable the user set and three unset.
    qputenv("ENVTEST_USERS", "user");
    for (const char *name : {"ENVTEST_ENGINES", "ENVTEST_ADDED", "ENVTEST_PROGRAMS"})
        qunsetenv(name);

    // Starts tracking; changes made through setForEngine and those made directly, such as
    // ENVTEST_ADDED, are both undone by restore().
    engine::UserEnvironment::remember();
    engine::UserEnvironment::setForEngine("ENVTEST_USERS", "engine");
    engine::UserEnvironment::setForEngine("ENVTEST_ENGINES", "engine");
    qputenv("ENVTEST_ADDED", "by the engine");
    // Restore gives ENVTEST_USERS its earlier value "user", unsets ENVTEST_ENGINES which was
    // absent, and removes ENVTEST_ADDED, which was added meanwhile.
    engine::UserEnvironment::restore();
    QCOMPARE(qgetenv("ENVTEST_USERS"), QByteArray("user"));
    QVERIFY(!qEnvironmentVariableIsSet("ENVTEST_ENGINES"));
    QVERIFY(!qEnvironmentVariableIsSet("ENVTEST_ADDED"));

    // The program's own changes between the two engine phases: a new value for ENVTEST_USERS and a
    // new variable.
    qputenv("ENVTEST_USERS", "program");
    qputenv("ENVTEST_PROGRAMS", "program");
    engine::UserEnvironment::remember();
    engine::UserEnvironment::setForEngine("ENVTEST_ENGINES", "engine");
    // The order of setForEngine calls is reversed from the first phase, so the restored result
    // must not depend on it.
    engine::UserEnvironment::setForEngine("ENVTEST_USERS", "engine");
    qputenv("ENVTEST_ADDED", "by the engine again");
    // Restore brings back the program's values from just before this remember(), not the first
    // phase's "user".
    engine::UserEnvironment::restore();
    QCOMPARE(qgetenv("ENVTEST_USERS"), QByteArray("program"));
    QCOMPARE(qgetenv("ENVTEST_PROGRAMS"), QByteArray("program"));
    QVERIFY(!qEnvironmentVariableIsSet("ENVTEST_ENGINES"));
    QVERIFY(!qEnvironmentVariableIsSet("ENVTEST_ADDED"));
}

// ---- File names a page suggests

void EngineBasicsTest::pageSuggestedFileNamesAreMadeSafe_data()
{
    QTest::addColumn<QString>("suggested");
    QTest::addColumn<QString>("safe");

    // 300 characters, over the 240-byte limit used by the checks below, so all "too long" rows
    // must be cut.
    const QString longBase(300, QLatin1Char('a'));
    QTest::newRow("plain") << "report.pdf"
                           << "report.pdf";
    QTest::newRow("words and other scripts")
        << QString::fromUtf8("Report: May — отчёт 报告.pdf") << QString::fromUtf8("Report: May — отчёт 报告.pdf");
    // Leading dots are removed so a suggested name can never produce a hidden file.
    QTest::newRow("hidden file the shell reads") << ".bash_aliases"
                                                 << "bash_aliases";
    QTest::newRow("several leading dots and blanks") << " ...profile "
                                                     << "profile";
    // Bidirectional control characters are each replaced by one underscore so the displayed name
    // matches the stored one.
    QTest::newRow("right-to-left override") << QString::fromUtf8("evil\u202Etxt.exe") << "evil_txt.exe";
    QTest::newRow("every direction mark")
        << QString::fromUtf8("a\u200Eb\u200Fc\u202Ad\u202Be\u202Cf\u202Dg\u2066h\u2067i\u2068j\u2069k\u061Cl")
        << "a_b_c_d_e_f_g_h_i_j_k_l";
    // Each line break, control character and special line separator becomes one underscore; \r
    // followed by \t gives two.
    QTest::newRow("line breaks and controls") << QStringLiteral("one\ntwo\r\tthree\x7f\x01"
                                                                "four\u0085\u2028.txt")
                                              << "one_two__three__four__.txt";
    // Names that are empty, blanks only or only dots fall back to "download".
    QTest::newRow("parent folder") << ".."
                                   << "download";
    QTest::newRow("this folder") << "."
                                 << "download";
    QTest::newRow("dots only") << "....."
                               << "download";
    QTest::newRow("empty") << ""
                           << "download";
    QTest::newRow("blanks only") << "   "
                                 << "download";
    // Path components "." and ".." are dropped, then leading dots of the rest, so no name leads
    // out of the target folder.
    QTest::newRow("path out of the folder") << "../../.bashrc"
                                            << "bashrc";
    QTest::newRow("absolute path") << "/etc/passwd"
                                   << "etc_passwd";
    // Remaining path separators become single underscores; empty and "." segments leave no trace.
    QTest::newRow("folders inside") << "a/./b//c.txt"
                                    << "a_b_c.txt";
    QTest::newRow("backslashes") << "..\\..\\autostart\\x.desktop"
                                 << "autostart_x.desktop";
    // The limit is 240 bytes of the encoded name: 236 letters + ".txt" = 240, the extension being
    // kept by cutting the base.
    QTest::newRow("too long, extension kept")
        << longBase + QLatin1String(".txt") << QString(236, QLatin1Char('a')) + QLatin1String(".txt");
    QTest::newRow("too long, no extension") << longBase << QString(240, QLatin1Char('a'));
    // Each letter takes three bytes: 78 × 3 + 4 = 238 fits, while 79 × 3 + 4 = 241 would not.
    QTest::newRow("too long, three-byte letters")
        << QString(100, QChar(0x4E2D)) + QLatin1String(".pdf") << QString(78, QChar(0x4E2D)) + QLatin1String(".pdf");
    // Never half of a letter outside the basic plane.
    QTest::newRow("too long, four-byte letters") << QString::fromUtf8("😀").repeated(100) + QLatin1String(".png")
                                                 << QString::fromUtf8("😀").repeated(59) + QLatin1String(".png");
    // The extension is 301 characters, so here the cut falls in the extension: "a." + 238 = 240.
    QTest::newRow("too long, long extension")
        << QLatin1String("a.") + longBase << QLatin1String("a.") + QString(238, QLatin1Char('a'));
}

void EngineBasicsTest::pageSuggestedFileNamesAreMadeSafe()
{
    QFETCH(QString, suggested);
    QFETCH(QString, safe);
    // The cases cover hidden names, direction marks, control characters, separators and byte
    // length; each result must also satisfy the two checks below.
    const QString made = engine::safeFileName(suggested);
    QCOMPARE(made, safe);
    // The bound is measured after QFile::encodeName, i.e. in file-system bytes, not in QChar
    // units.
    QVERIFY(QFile::encodeName(made).size() <= 240);
    // The result is a fixed point: passing a made name through again changes nothing.
    QCOMPARE(engine::safeFileName(made), made);
}

void EngineBasicsTest::takenNamesGetANumber_data()
{
    // Entries ending in '/' are created as folders; the "link:" prefix, five characters, is
    // stripped before the link is made.
    QTest::addColumn<QStringList>("present");  // files in the folder; "link:" a dangling link
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("proposed");

    QTest::newRow("free") << QStringList{QStringLiteral("other.txt")} << "a.txt"
                          << "a.txt";
    QTest::newRow("taken") << QStringList{QStringLiteral("a.txt")} << "a.txt"
                           << "a (1).txt";
    QTest::newRow("taken twice") << QStringList{QStringLiteral("a.txt"), QStringLiteral("a (1).txt")} << "a.txt"
                                 << "a (2).txt";
    QTest::newRow("no extension") << QStringList{QStringLiteral("README")} << "README"
                                  << "README (1)";
    // A folder also occupies a name, so a file may not take it.
    QTest::newRow("a folder of that name") << QStringList{QStringLiteral("folder/")} << "folder"
                                           << "folder (1)";
    // A link counts as taken even though its target does not exist.
    QTest::newRow("a dangling link of that name") << QStringList{QStringLiteral("link:a.txt")} << "a.txt"
                                                  << "a (1).txt";
}

void EngineBasicsTest::takenNamesGetANumber()
{
    QFETCH(QStringList, present);
    QFETCH(QString, name);
    QFETCH(QString, proposed);

    QTemporaryDir folder;
    QVERIFY(folder.isValid());
    for (const QString &entry : present) {
        // Creates each entry in a fresh temporary folder so only the listed names exist.
        if (entry.endsWith(QLatin1Char('/'))) {
            QVERIFY(QDir(folder.path()).mkdir(entry));
        } else if (entry.startsWith(QLatin1String("link:"))) {
            // The link points at "nowhere", which is never created, so the link dangles.
            QVERIFY(QFile::link(folder.filePath(QStringLiteral("nowhere")), folder.filePath(entry.mid(5))));
        } else {
            QFile file(folder.filePath(entry));
            QVERIFY(file.open(QIODevice::WriteOnly));
        }
    }
    // Free names come back unchanged; taken ones get " (n)" before the extension, with the first
    // free n from 1 up.
    QCOMPARE(engine::freeFileName(folder.path(), name), proposed);
}

void EngineBasicsTest::downloadFolderIsNeverHome_data()
{
    // The value is written as it would appear in the user-dirs file, quotes and $HOME included.
    QTest::addColumn<QString>("setting");  // the desktop's download folder; null: none
    QTest::addColumn<QString>("folder");   // under the home folder

    // Without a user-dirs file the fallback is Downloads under the home folder.
    QTest::newRow("no setting") << QString() << "Downloads";
    QTest::newRow("the desktop's own folder") << "\"$HOME/Saved files\""
                                              << "Saved files";
    // Settings naming the home folder, a folder above it or the root are rejected in favour of
    // Downloads.
    QTest::newRow("the home folder") << "\"$HOME/\""
                                     << "Downloads";
    QTest::newRow("the home folder, without a slash") << "\"$HOME\""
                                                      << "Downloads";
    QTest::newRow("above the home folder") << "\"$HOME/..\""
                                           << "Downloads";
    QTest::newRow("the root folder") << "\"/\""
                                     << "Downloads";
}

void EngineBasicsTest::downloadFolderIsNeverHome()
{
    QFETCH(QString, setting);
    QFETCH(QString, folder);

    QTemporaryDir home;
    QVERIFY(home.isValid());
    const QByteArray savedHome = qgetenv("HOME");
    const QByteArray savedConfig = qgetenv("XDG_CONFIG_HOME");
    // HOME points at an empty temporary folder so the real user folders are neither read nor
    // created.
    qputenv("HOME", QFile::encodeName(home.path()));
    // With XDG_CONFIG_HOME unset, the configuration is looked up in $HOME/.config, where the file
    // below is written.
    qunsetenv("XDG_CONFIG_HOME");
    // A null setting writes no file at all, which is different from a file with an empty value.
    if (!setting.isNull()) {
        QVERIFY(QDir(home.path()).mkpath(QStringLiteral(".config")));
        QFile dirs(home.filePath(QStringLiteral(".config/user-dirs.dirs")));
        QVERIFY(dirs.open(QIODevice::WriteOnly));
        // A desktop entry precedes the download entry so the reader must pick the right key rather
        // than the first line.
        dirs.write("XDG_DESKTOP_DIR=\"$HOME/Desktop\"\nXDG_DOWNLOAD_DIR=" + setting.toUtf8() + "\n");
    }
    const QString found = engine::downloadFolder();
    // The environment is restored before any comparison, so a failing QCOMPARE cannot leave HOME
    // changed for later tests.
    qputenv("HOME", savedHome);
    if (savedConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", savedConfig);
    // Both paths are cleaned so a trailing slash or "." in either side does not fail the
    // comparison.
    QCOMPARE(QDir::cleanPath(found), QDir::cleanPath(home.filePath(folder)));
    // Created when missing.
    QVERIFY(QFileInfo(found).isDir());
}

// ---- The toolkit's platform

void EngineBasicsTest::platformChoice_data()
{
    QTest::addColumn<QByteArray>("platform");
    QTest::addColumn<QByteArray>("sessionType");
    QTest::addColumn<bool>("xServer");
    QTest::addColumn<QByteArray>("chosen");
    QTest::addColumn<bool>("xServerAsked");

    // An empty chosen value means no override: the user's platform setting, or Qt's default, is
    // left as it is.
    QTest::newRow("X11 session") << QByteArray() << QByteArray("x11") << true << QByteArray() << false;
    QTest::newRow("nothing said") << QByteArray() << QByteArray() << true << QByteArray() << false;
    QTest::newRow("Wayland session with XWayland")
        << QByteArray() << QByteArray("wayland") << true << QByteArray("xcb") << true;
    QTest::newRow("Wayland session without X")
        << QByteArray() << QByteArray("wayland") << false << QByteArray() << true;
    QTest::newRow("Wayland asked of every program, XWayland")
        << QByteArray("wayland") << QByteArray("wayland") << true << QByteArray("xcb") << true;
    QTest::newRow("Wayland asked of every program, no X")
        << QByteArray("wayland") << QByteArray("wayland") << false << QByteArray() << true;
    QTest::newRow("Wayland asked on an X11 session")
        << QByteArray("wayland") << QByteArray("x11") << true << QByteArray("xcb") << true;
    QTest::newRow("Wayland with its OpenGL named")
        << QByteArray("wayland-egl") << QByteArray() << true << QByteArray("xcb") << true;
    // The list is split on ';' and blanks are trimmed, so the first entry here counts as Wayland.
    QTest::newRow("Wayland first, X11 after")
        << QByteArray(" wayland ;xcb") << QByteArray() << true << QByteArray("xcb") << true;
    // When X11 is already first, nothing is overridden and the X server is not probed.
    QTest::newRow("X11 first on a Wayland session")
        << QByteArray("xcb;wayland") << QByteArray("wayland") << true << QByteArray() << false;
    QTest::newRow("X11 asked on a Wayland session")
        << QByteArray("xcb") << QByteArray("wayland") << true << QByteArray() << false;
    // A platform that is neither Wayland nor X11 is kept and no probe is made.
    QTest::newRow("no window system") << QByteArray("offscreen") << QByteArray("wayland") << true << QByteArray()
                                      << false;
}

// The user's choice of X11, or of anything but Wayland, stands; Wayland is left
// for X11 only where an X server answers, which is asked only then.
void EngineBasicsTest::platformChoice()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, sessionType);
    QFETCH(bool, xServer);
    QFETCH(QByteArray, chosen);
    QFETCH(bool, xServerAsked);

    // Records whether the probe was called; the table expects it only where Wayland would
    // otherwise be used.
    bool asked = false;
    // The probe is injected, so these rows run without a real display.
    const QByteArray choice = engine::PlatformChoice::choose({platform, sessionType}, [&] {
        asked = true;
        return xServer;
    });
    QCOMPARE(choice, chosen);
    QCOMPARE(asked, xServerAsked);
}

void EngineBasicsTest::platformChoiceGivenBack_data()
{
    QTest::addColumn<QByteArray>("platform");  // null: not set
    QTest::addColumn<QByteArray>("display");   // null: the test's own X server
    QTest::addColumn<QByteArray>("whileStarting");

    // A null display keeps the test's DISPLAY; such rows are skipped when no X server answers
    // there.
    QTest::newRow("Wayland asked, X server there") << QByteArray("wayland") << QByteArray() << QByteArray("xcb");
    QTest::newRow("Wayland session, X server there") << QByteArray() << QByteArray() << QByteArray("xcb");
    // An empty DISPLAY means no X server, so Wayland stays during startup.
    QTest::newRow("no X server") << QByteArray("wayland") << QByteArray("") << QByteArray("wayland");
    QTest::newRow("X server named but gone") << QByteArray("wayland") << QByteArray(":4093") << QByteArray("wayland");
}

// The choice reaches the toolkit through the environment; programs started
// afterwards get the user's own value again, or none where the user set none.
void EngineBasicsTest::platformChoiceGivenBack()
{
    QFETCH(QByteArray, platform);
    QFETCH(QByteArray, display);
    QFETCH(QByteArray, whileStarting);

    const QByteArray testDisplay = qgetenv("DISPLAY");
    // Skips before any variable is changed, so skipped rows need no cleanup.
    if (display.isNull() && !engine::PlatformChoice::xServerAnswers())
        QSKIP("needs the test's X server");
    // A Wayland session type is set in every row so the choice is driven only by the platform
    // setting and the X server.
    qputenv("XDG_SESSION_TYPE", "wayland");
    if (!display.isNull())
        qputenv("DISPLAY", display);
    if (platform.isNull())
        qunsetenv("QT_QPA_PLATFORM");
    else
        qputenv("QT_QPA_PLATFORM", platform);

    // remember() must come before apply(), so that restore() can undo the override made by
    // apply().
    engine::UserEnvironment::remember();
    engine::PlatformChoice::apply();
    const QByteArray during = qgetenv("QT_QPA_PLATFORM");
    engine::UserEnvironment::restore();
    // The isSet comparison is needed because qgetenv returns an empty array both for an unset
    // variable and for one set to the empty string.
    const bool givenBack =
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM") == !platform.isNull() && qgetenv("QT_QPA_PLATFORM") == platform;

    // Cleanup runs before the comparisons so a failing row still releases the X server connection
    // and resets DISPLAY, XDG_SESSION_TYPE and QT_QPA_PLATFORM.
    engine::PlatformChoice::releaseXServer();
    qputenv("DISPLAY", testDisplay);
    qunsetenv("XDG_SESSION_TYPE");
    qunsetenv("QT_QPA_PLATFORM");
    QCOMPARE(during, whileStarting);
    QVERIFY(givenBack);
}

TEST_GUILESS_MAIN(EngineBasicsTest)
#include "tst_engine_basics.moc"
