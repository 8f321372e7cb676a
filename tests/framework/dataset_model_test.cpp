// SPDX-License-Identifier: Apache-2.0
#include "tests/framework/dataset_fixture.h"

#include "module/framework/dataset/dataset_model.h"
#include "module/framework/guards.h"

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>

#include <optional>
#include <utility>
#include <vector>

using namespace orvane;

namespace orvane::test {
namespace {

TEST_F(DataSetTest, ModelShowsRowsAndFollowsTheDataset)
{
    auto ds = contracts();
    DataSetModel model;
    model.setColumns(
        {{"nro_cont", QStringLiteral("Contrato"), 60, {}, true}, {"cod_empl", {}, 73, QColor(Qt::gray), false}});
    model.setDataSet(ds.get());
    EXPECT_EQ(model.rowCount(), 0);
    ds->open();
    ASSERT_EQ(model.rowCount(), 5);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), QStringLiteral("Contrato"));
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), QStringLiteral("Identificación"));
    EXPECT_EQ(model.data(model.index(2, 0)).toString(), QStringLiteral("C-2"));
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), QStringLiteral("1002"));
    EXPECT_EQ(model.data(model.index(2, 1), Qt::BackgroundRole).value<QColor>(), QColor(Qt::gray));
    EXPECT_FALSE(model.flags(model.index(0, 0)) & Qt::ItemIsEditable);
    EXPECT_TRUE(model.flags(model.index(0, 1)) & Qt::ItemIsEditable);

    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    ds->append();
    EXPECT_EQ(model.rowCount(), 6); // the row being inserted shows
    ds->cancel();
    EXPECT_EQ(model.rowCount(), 5);
    ds->last();
    ds->remove();
    EXPECT_EQ(model.rowCount(), 4);
    EXPECT_EQ(inserted.count(), 1);
    EXPECT_EQ(removed.count(), 2);

    EXPECT_TRUE(model.setData(model.index(1, 1), QStringLiteral("7777")));
    EXPECT_EQ(ds->state(), DataSetState::Edit);
    EXPECT_EQ(ds->recNo(), 2);
    ds->post();
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("7777"));

    ds->disableControls();
    ds->first();
    ds->remove();
    EXPECT_EQ(removed.count(), 2);
    ds->enableControls();
    EXPECT_EQ(reset.count(), 1);
    EXPECT_EQ(model.rowCount(), 3);
}

TEST_F(DataSetTest, ModelReadingARowWhoseHandlerFailsLeavesTheCurrentRow)
{
    auto ds = contracts();
    calculateFailingOnC2(*ds);
    DataSetModel model;
    model.setColumns({{"nro_cont"}, {"DtfCentro"}});
    model.setDataSet(ds.get());
    ds->open();
    ds->next();
    EXPECT_EQ(model.data(model.index(3, 1)).toString(), QStringLiteral("80"));
    // The error reaches whoever asked, as from the dataset itself.
    EXPECT_THROW(model.data(model.index(2, 1)), EDatabaseError);
    EXPECT_EQ(currentRow(*ds), "C-3 30 60 at 2");
    EXPECT_EQ(model.data(model.index(1, 1)).toString(), QStringLiteral("60"));
}

// "number/contract" of every row, as the model shows them and as the dataset holds them.
QStringList modelRows(const QAbstractItemModel& model)
{
    QStringList rows;
    for (int r = 0; r < model.rowCount(); ++r)
        rows << model.data(model.index(r, 1)).toString() + QLatin1Char('/') + model.data(model.index(r, 0)).toString();
    return rows;
}

QStringList dataSetRows(SClientDataSet& ds)
{
    return QString::fromStdString(contents(ds)).split(QLatin1Char(' '), Qt::SkipEmptyParts);
}

TEST_F(DataSetTest, ModelHearsOfABatchsRowsTogetherAndStaysTrueToTheDataset)
{
    // The batch is told when the events run.
    int argc = 1;
    char name[] = "framework_test";
    char* argv[] = {name};
    std::optional<QCoreApplication> app;
    if (!QCoreApplication::instance())
        app.emplace(argc, argv);

    auto ds = contracts();
    DataSetModel model;
    model.setColumns({{"nro_cont"}, {"cod_empl"}});
    model.setDataSet(ds.get());
    ds->open();
    // Any signal out of step with the rows the model reports fails here.
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    std::vector<std::pair<int, int>> insertions;
    QObject::connect(&model, &QAbstractItemModel::rowsInserted,
                     [&](const QModelIndex&, int first, int last) { insertions.emplace_back(first, last); });
    {
        const AppendBatch batch(*ds);
        appendContract(*ds, 2001, QStringLiteral("N-1"));
        appendContract(*ds, 2002, QStringLiteral("N-2"));
        EXPECT_TRUE(insertions.empty());
        EXPECT_EQ(model.rowCount(), 5);
        QCoreApplication::processEvents();
        EXPECT_EQ(insertions, (std::vector<std::pair<int, int>>{{5, 6}}));
        EXPECT_EQ(modelRows(model), dataSetRows(*ds));

        // A row the model never heard of goes without a word to it.
        ds->append();
        ds->cancel();
        EXPECT_EQ(model.rowCount(), 7);
        // One it heard of while being inserted (a box ran the events) is removed.
        ds->append();
        QCoreApplication::processEvents();
        EXPECT_EQ(model.rowCount(), 8);
        ds->cancel();
        EXPECT_EQ(model.rowCount(), 7);

        // A deletion meanwhile: the model hears of the rows before it, and loses the right one.
        appendContract(*ds, 2003, QStringLiteral("N-3"));
        ds->first();
        ds->remove();
        EXPECT_EQ(modelRows(model), dataSetRows(*ds));
        appendContract(*ds, 2004, QStringLiteral("N-4"));
        EXPECT_EQ(model.rowCount(), 7);
    }
    // The rest when the batch ends.
    EXPECT_EQ(modelRows(model), dataSetRows(*ds));
    ASSERT_FALSE(insertions.empty());
    EXPECT_EQ(insertions.back(), (std::pair<int, int>{7, 7}));
    // Outside a batch each row is told at once.
    const std::size_t told = insertions.size();
    ds->append();
    EXPECT_EQ(insertions.size(), told + 1);
    EXPECT_EQ(model.rowCount(), 9);
    ds->cancel();
}

} // namespace
} // namespace orvane::test
