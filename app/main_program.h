// The main window with everything behind it, as porutomu-report runs it:
// start-up with the password, the report request, one window object per
// report. Shared by the program and by the launcher that asks for the
// password in a dialog.
#pragma once

#include <memory>
#include <string>

#include "app/startup.h"

namespace porutomu::reports {
class ReportWindows;
}

namespace porutomu::app {

class RForm1;
class WindowRequestTarget;

class MainProgram {
public:
    // Runs start-up with `password` for the executable at `executablePath`
    // (ZUMRA.mdb is looked for in its folder) and shows the main window.
    // Start-up failures are silent: the window then has an empty list.
    // Needs a QApplication.
    MainProgram(const std::string& password, const std::string& executablePath);
    ~MainProgram();
    MainProgram(const MainProgram&) = delete;
    MainProgram& operator=(const MainProgram&) = delete;

    RForm1& form() { return *m_form; }
    const StartupOutcome& startup() const { return m_startup; }

private:
    // One window object per report for the whole run, made at its first
    // request; declared before the form so they outlive it.
    std::unique_ptr<reports::ReportWindows> m_reportWindows;
    std::unique_ptr<WindowRequestTarget> m_requestTarget;
    std::unique_ptr<RForm1> m_form;
    StartupOutcome m_startup;
};

}  // namespace porutomu::app
