#pragma once

// A capture driven through the real window, as a clerk would do it: choose the concept
// in the search dialog, type the amount, include all, save. For demos and tests.

#include <QString>

class HostWindow;
class QTextStream;

struct ScriptedCapture {
    QString conceptName; // the first letters of the concept's name
    QString amount;     // typed into whichever of quantity and value the concept takes
    QString screenshot; // a picture of the window after the save, when given
};

// Returns the process exit code: 0 when everything generated was saved.
int runScriptedCapture(HostWindow& window, const ScriptedCapture& script, QTextStream& out);
