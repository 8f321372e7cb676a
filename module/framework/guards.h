// SPDX-License-Identifier: Apache-2.0
#pragma once

// Paired operations as scopes: what a command suspends, detaches or sets is resumed,
// attached again or set back when the scope ends, by error or not, in the reverse
// order of the guards' construction.

#include "module/framework/application.h"
#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/db_grid.h"

#include <QPointer>

namespace orvane {

// Runs a step that ends a scope. Such steps only tell views or set back state, so
// nothing they raise could be handled where the scope ends, and a destructor must
// not raise while an error unwinds: what they raise is dropped.
template<typename Step> void quietly(Step&& step) noexcept
{
    try {
        step();
    } catch (...) {
    }
}

// The display of the controls bound to |dataSet| is suspended while the guard lives.
class SuspendedControls {
public:
    explicit SuspendedControls(SClientDataSet& dataSet)
        : m_dataSet(dataSet)
    {
        m_dataSet.disableControls();
    }
    ~SuspendedControls()
    {
        quietly([this] { m_dataSet.enableControls(); });
    }
    SuspendedControls(const SuspendedControls&) = delete;
    SuspendedControls& operator=(const SuspendedControls&) = delete;

private:
    SClientDataSet& m_dataSet;
};

// Rows appended to |dataSet| while the guard lives reach its views in batches
// (SClientDataSet::beginAppendBatch), the last when the guard goes.
class AppendBatch {
public:
    explicit AppendBatch(SClientDataSet& dataSet)
        : m_dataSet(dataSet)
    {
        m_dataSet.beginAppendBatch();
    }
    ~AppendBatch()
    {
        quietly([this] { m_dataSet.endAppendBatch(); });
    }
    AppendBatch(const AppendBatch&) = delete;
    AppendBatch& operator=(const AppendBatch&) = delete;

private:
    SClientDataSet& m_dataSet;
};

// |grid| is detached from its data source while the guard lives, and then attached
// to the source it had.
class DetachedGrid {
public:
    explicit DetachedGrid(TOrvaneDBgrid& grid)
        : m_grid(&grid),
          m_source(grid.dataSource())
    {
        grid.setDataSource(nullptr);
    }
    ~DetachedGrid()
    {
        quietly([this] {
            if (m_grid)
                m_grid->setDataSource(m_source);
        });
    }
    DetachedGrid(const DetachedGrid&) = delete;
    DetachedGrid& operator=(const DetachedGrid&) = delete;

private:
    QPointer<TOrvaneDBgrid> m_grid;
    QPointer<TDataSource> m_source;
};

// The screen's mouse cursor has |shape| while the guard lives, and then the default.
class ScreenCursor {
public:
    explicit ScreenCursor(Qt::CursorShape shape) { Application().setScreenCursor(shape); }
    ~ScreenCursor()
    {
        quietly([] { Application().setScreenCursor(Qt::ArrowCursor); });
    }
    ScreenCursor(const ScreenCursor&) = delete;
    ScreenCursor& operator=(const ScreenCursor&) = delete;
};

// |dataSet| goes back to the row it stands on now when the guard ends, if that row
// still exists; a walk over the rows leaves the cursor where the user had it.
class KeptPosition {
public:
    explicit KeptPosition(SClientDataSet& dataSet)
        : m_dataSet(dataSet),
          m_here(dataSet.bookmark())
    {
    }
    ~KeptPosition()
    {
        quietly([this] {
            if (m_dataSet.bookmarkValid(m_here))
                m_dataSet.gotoBookmark(m_here);
        });
    }
    KeptPosition(const KeptPosition&) = delete;
    KeptPosition& operator=(const KeptPosition&) = delete;

private:
    SClientDataSet& m_dataSet;
    Bookmark m_here;
};

} // namespace orvane
