// SPDX-License-Identifier: Apache-2.0
// What the journal of unsaved work costs the clerk: include all of a generated company
// of N contracts on SQLite, clicked on the shown window with the product's progress,
// and the events after it run (the journal is written once the command is over), in
// turns with the journal on and off; then the save with and without the journal
// written before it is sent. One line of "name=value" pairs (seconds; ratios of medians
// measured in this run):
//
//   journal_bench N [TURNS]

#include "bench/bench_window.h"
#include "data/data_module.h"
#include "forms/capture_form.h"
#include "module/framework/dataset/dcom_connection.h"
#include "module/framework/dataset/save_journal.h"
#include "module/framework/dialogs.h"
#include "module/include/duzozaru.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cstdio>
#include <vector>

using namespace orvane;

namespace {

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    const std::size_t half = values.size() / 2;
    return values.size() % 2 ? values[half] : (values[half - 1] + values[half]) / 2;
}

using bench::WindowDialogs;

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QTemporaryDir state;
    qputenv("XDG_STATE_HOME", state.path().toUtf8());
    QApplication app(argc, argv);
    const int n = argc > 1 ? QByteArray(argv[1]).toInt() : 0;
    const int turns = argc > 2 ? QByteArray(argv[2]).toInt() : 5;
    if (n <= 0 || turns <= 0 || turns > 14) { // a payment day of March for each save turn
        std::fprintf(stderr, "usage: journal_bench N [TURNS]\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    QTemporaryDir dir;
    const QString alias = dir.filePath(QStringLiteral("bench.db"));
    bench::makeBenchCompany(QStringLiteral("sqlite"), alias, n);
    auto service = std::make_unique<WindowDialogs>();
    WindowDialogs& dialogs = *service;
    setDialogService(std::move(service));
    bench::answerConceptSearch(dialogs);
    const std::u16string texts[] = {u"sqlite", alias.toStdU16String(), u"", u"SUPERV", u"bench", u"1", u"", u""};
    const QString identity = QStringLiteral("journal_bench");

    // Each turn on a freshly loaded window, for a payment day of its own (an include
    // passes over contracts already paid that day): include all, the events after it
    // (the journal is written once the command is over, and a write put off is made
    // at once), then the save; the journal on in even turns, off in odd ones.
    std::vector<double> with, without, saveWith, saveWithout;
    qint64 journalBytes = 0;
    int generated = 0;
    bool whole = true;
    QElapsedTimer t;
    for (int turn = 0; turn < 2 * turns; ++turn) {
        const bool on = turn % 2 == 0;
        OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                     texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
        TFrmNmNovRL& form = *FrmNmNovRL;
        form.show();
        form.activateWindow();
        if (!QTest::qWaitForWindowActive(&form)) {
            std::fprintf(stderr, "the window did not become active\n");
            return 1;
        }
        bench::fillCaptureHeader(form, QStringLiteral("%1/03/2026").arg(turn + 1, 2, 10, QLatin1Char('0')));
        SDCOMConnection& connection = *form.DCOMCnction;
        whole = whole && connection.journal();
        connection.useJournal(on ? std::make_unique<SaveJournal>(SaveJournal::defaultFolder(), identity) : nullptr);
        QApplication::processEvents();

        t.start();
        QTest::mouseClick(form.IncAllBtn, Qt::LeftButton);
        QApplication::processEvents();
        form.flushJournal();
        (on ? with : without).push_back(double(t.nsecsElapsed()) / 1e9);
        generated = DtmNmNoved->QryNmNoved->recordCount();
        if (on)
            journalBytes = QFileInfo(connection.journal()->path()).size();
        whole = whole && generated > 0 && (!on || journalBytes > 0);

        t.start();
        whole = form.save() && whole;
        (on ? saveWith : saveWithout).push_back(double(t.nsecsElapsed()) / 1e9);
        whole = whole && form.pendingChanges() == 0;
        OvOpUnLoadDll();
    }
    setDialogService(nullptr);
    const double inc = median(with), incOff = median(without), sv = median(saveWith), svOff = median(saveWithout);
    std::printf("n=%d turns=%d generated=%d journal_bytes=%lld include_all_journal=%.4f include_all_no_journal=%.4f "
                "include_ratio=%.3f save_journal=%.4f save_no_journal=%.4f save_ratio=%.3f\n",
                n, turns, generated, static_cast<long long>(journalBytes), inc, incOff, inc / incOff, sv, svOff,
                sv / svOff);
    if (!whole || generated <= 0) {
        std::fprintf(stderr, "the run is not whole\n");
        return 1;
    }
    return 0;
}
