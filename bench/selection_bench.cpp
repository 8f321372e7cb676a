// SPDX-License-Identifier: Apache-2.0
// The commands that work on the grids' selections, through the shown window with
// the product's progress display, on a SQLite company of N contracts:
//
//   selection_bench N
//
// In this order, each a real key or click on the window and timed until the events it
// left behind have run: "?" with no contract selected (every contract verified);
// Ctrl+A in the contract grid and ">"; "<<"; ">>"; Ctrl+A in the novelty grid, ">"
// with no contract selected (which gives the novelty grid its selection back) and
// "<", which withdraws every novelty; then Ctrl+A in the contract grid and "?".
// Prints one line of "name=value" pairs (seconds); fails when a command did not
// leave what it should (every contract included, every novelty withdrawn).

#include "bench/bench_window.h"
#include "data/data_module.h"
#include "forms/capture_form.h"
#include "forms/selection_list.h"
#include "module/framework/db_grid.h"
#include "module/framework/dialogs.h"
#include "module/include/duzozaru.h"
#include "server/backend.h"
#include "server/schema/demo_data.h"
#include "server/schema/schema.h"
#include "tests/support/recording_dialogs.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdio>
#include <functional>
#include <memory>
#include <string>

using namespace orvane;

namespace {

using bench::WindowDialogs;

// Seconds from |act| until the events it left behind have run.
double timed(const std::function<void()>& act)
{
    QElapsedTimer t;
    t.start();
    act();
    QApplication::processEvents();
    return double(t.nsecsElapsed()) / 1e9;
}

void selectAll(TOrvaneDBgrid& grid)
{
    grid.setFocus();
    QTest::keyClick(&grid, Qt::Key_A, Qt::ControlModifier);
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int n = argc == 2 ? std::atoi(argv[1]) : 0;
    if (n <= 0) {
        std::fprintf(stderr, "usage: selection_bench N\n");
        return 2;
    }
    QLocale::setDefault(QLocale(QStringLiteral("es_CO")));
    QTemporaryDir dir;
    const QString alias = dir.filePath(QStringLiteral("bench.db"));
    bench::makeBenchCompany(QStringLiteral("sqlite"), alias, n);
    auto service = std::make_unique<WindowDialogs>();
    WindowDialogs& dialogs = *service;
    setDialogService(std::move(service));
    const std::u16string texts[] = {u"sqlite", alias.toStdU16String(), u"", u"SUPERV", u"bench", u"1", u"", u""};
    OvOpLoadDllW(0, texts[0].c_str(), texts[1].c_str(), texts[2].c_str(), texts[3].c_str(), texts[4].c_str(),
                 texts[5].c_str(), texts[6].c_str(), texts[7].c_str());
    TFrmNmNovRL& form = *FrmNmNovRL;
    form.show();
    const bool exposed = QTest::qWaitForWindowExposed(&form);
    form.activateWindow();
    const bool active = QTest::qWaitForWindowActive(&form);
    bench::answerConceptSearch(dialogs);
    bench::fillCaptureHeader(form, QStringLiteral("15/03/2026"));
    SClientDataSet& novelties = *DtmNmNoved->QryNmNoved;
    TOrvaneDBgrid& contractGrid = *form.DBGrdEmpleado;
    TOrvaneDBgrid& noveltyGrid = *form.DBGrdNovedad;
    QStringList wrong;
    const auto expect = [&](bool ok, const char* what) {
        if (!ok)
            wrong << QString::fromLatin1(what);
    };

    const double verifyAll = timed([&] { QTest::mouseClick(form.VerificarBtn, Qt::LeftButton); });
    const double selectContracts = timed([&] { selectAll(contractGrid); });
    expect(contractGrid.selectedCount() == n, "Ctrl+A selects every contract");
    const double includeSelected = timed([&] { QTest::mouseClick(form.IncludeBtn, Qt::LeftButton); });
    expect(novelties.recordCount() == n, "\">\" includes every selected contract");
    const double excludeAll = timed([&] { QTest::mouseClick(form.ExAllBtn, Qt::LeftButton); });
    expect(novelties.recordCount() == 0, "\"<<\" withdraws every novelty");
    contractGrid.clearRowSelection();
    const double includeAll = timed([&] { QTest::mouseClick(form.IncAllBtn, Qt::LeftButton); });
    expect(novelties.recordCount() == n, "\">>\" includes every contract");
    const double selectNovelties = timed([&] { selectAll(noveltyGrid); });
    expect(noveltyGrid.selectedCount() == n, "Ctrl+A selects every novelty");
    const double includeNone = timed([&] { QTest::mouseClick(form.IncludeBtn, Qt::LeftButton); });
    expect(noveltyGrid.selectedCount() == n, "\">\" with no contract selected keeps the novelties' selection");
    const double excludeSelected = timed([&] { QTest::mouseClick(form.ExcludeBtn, Qt::LeftButton); });
    expect(novelties.recordCount() == 0 && form.gLstEmpleados->count() == 0, "\"<\" withdraws every selected novelty");
    selectAll(contractGrid);
    const double verifySelected = timed([&] { QTest::mouseClick(form.VerificarBtn, Qt::LeftButton); });

    std::printf("n=%d verify_all=%.4f select_contracts=%.4f include_selected=%.4f exclude_all=%.4f include_all=%.4f "
                "select_novelties=%.4f include_none=%.4f exclude_selected=%.4f verify_selected=%.4f\n",
                n, verifyAll, selectContracts, includeSelected, excludeAll, includeAll, selectNovelties, includeNone,
                excludeSelected, verifySelected);
    for (const QString& problem : dialogs.problems())
        wrong << problem;
    OvOpUnLoadDll();
    setDialogService(nullptr);
    expect(exposed && active, "the window is shown and active");
    for (const QString& w : wrong)
        std::fprintf(stderr, "not as it should be: %s\n", qPrintable(w));
    return wrong.isEmpty() ? 0 : 1;
}
