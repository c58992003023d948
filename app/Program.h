#pragma once

#include <functional>

class QApplication;

namespace ek {

// Runs the program on its command line and returns its exit code. `started` is called once the
// application object exists, before anything else happens (a measuring harness watches the windows
// from there).
int runProgram(int argc, char** argv, const std::function<void(QApplication&)>& started = {});

} // namespace ek
