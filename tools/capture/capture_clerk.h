// SPDX-License-Identifier: Apache-2.0
#pragma once

// A capture through the real window, as a clerk makes it: the concept chosen in the
// search dialog by the beginning of its name, the amount typed and left with Tab so
// that its checks run, include all, save with the save command's keys.

#include <QString>
#include <QStringList>

class CaptureDialogs;
class HostWindow;
class ReportLines;

struct CaptureRequest {
    QString conceptPrefix; // the first letters of the concept's name
    QString amount; // typed into whichever of quantity and value the concept takes
    QString screenshot; // a picture of the window at the end, when given
    // What the save does with novelties that repeat saved ones (same contract, concept
    // and payment day): "refuse" (nothing saved, exit 1 naming them), "skip" (save
    // the others) or "save" (save them all the same).
    QString duplicates = QStringLiteral("refuse");
};

// Writes what happened through |report| and returns the exit code: 0 only when the save
// committed everything generated, with no error shown. |dialogs| must be the service
// in use. A failed run leaves its novelties pending, for the close to discard.
int captureAsClerk(HostWindow& window, CaptureDialogs& dialogs, const CaptureRequest& request, ReportLines& report);
