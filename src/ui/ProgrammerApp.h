#pragma once

#include "port/PortOptions.h"

#include <QApplication>

// The application object: opens the port, runs the main window modally and
// ends the program when the window closes.
class CProgrammerApp : public QApplication {
public:
    CProgrammerApp(int& argc, char** argv);

    // Returns the exit status: 0 once the window has closed, 1 when the port
    // could not be opened (the user has been told why).
    int InitInstance(const SPortOptions& options);
};
