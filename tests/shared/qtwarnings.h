#pragma once

class QObject;

// Qt's warnings and critical messages in a test program, from Qt or from our
// own code, fail it unless they are expected: in every program those listed in
// qtwarnings.cpp, each with why; in one test the ones it names with
// QTest::ignoreMessage. Inside a test function the function fails, naming the
// message; a message outside any (at start, at exit, in a probe) is printed at
// the end and the program's exit code fails. Test programs get all of it from
// TEST_MAIN (testmain.h); a probe calls watch() first and ends with finish().
namespace QtWarnings {

// Watches every message from now on: call it before anything else in main().
void watch();

// QTest::qExec, with the watch on top of the message handler QtTest installs
// for its run, so that the messages QTest::ignoreMessage names stay ignored.
int exec(QObject *testObject, int argc, char **argv);

// The exit code: `result`, or a failing one once the unexpected messages not
// reported inside a test function have been printed.
int finish(int result);

}  // namespace QtWarnings
