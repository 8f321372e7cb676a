// SPDX-License-Identifier: Apache-2.0
#include "tests/framework/dataset_fixture.h"

#include "module/framework/dataset/dataset_model.h"

#include <QSignalSpy>

using namespace orvane;

namespace orvane::test {
namespace {

TEST_F(DataSetTest, ModelShowsRowsAndFollowsTheDataset)
{
    auto ds = contracts();
    DataSetModel model;
    model.setColumns({{"nro_cont", QStringLiteral("Contrato"), 60, {}, true}, {"cod_empl", {}, 73, QColor(Qt::gray), false}});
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

} // namespace
} // namespace orvane::test
