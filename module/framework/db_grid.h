// SPDX-License-Identifier: Apache-2.0
#pragma once

// The data grid: a QTableView over a data source's dataset, with its columns,
// whole-row multiple selection kept by bookmark, column enter and exit events (an
// exit that raises refuses the change and shows the error), and a draw-cell event in
// which a handler may set the brush colour of the cell. Editable cells put the
// dataset into edit state; leaving the row posts it.

#include "module/framework/data_source.h"
#include "module/framework/dataset/client_dataset.h"
#include "module/framework/dataset/dataset_model.h"
#include "module/framework/dataset/deferred_call.h"
#include "module/framework/export.h"

#include <QPointer>
#include <QSet>
#include <QStyle>
#include <QTableView>

#include <functional>

namespace orvane {

enum GridOption : unsigned {
    dgEditing = 1,
    dgTitles = 2,
    dgIndicator = 4,
    dgColumnResize = 8,
    dgTabs = 16,
    dgRowSelect = 32,
    dgMultiSelect = 64,
    dgCancelOnExit = 128,
    dgConfirmDelete = 256,
    dgColLines = 512,
    dgRowLines = 1024,
};

struct GridCanvas {
    QColor brushColor; // invalid: the grid's own colours
};

class ORVANE_FRAMEWORK_EXPORT TOrvaneDBgrid : public QTableView {
    Q_OBJECT
public:
    explicit TOrvaneDBgrid(QWidget* parent = nullptr);

    void setDataSource(TDataSource* source);
    TDataSource* dataSource() const { return m_source; }
    SClientDataSet* dataSet() const { return m_model.dataSet(); }

    void setGridColumns(std::vector<GridColumn> columns);
    int columnCountOfGrid() const { return int(m_model.columns().size()); }
    GridColumn& gridColumn(int index) { return m_model.column(index); }
    // Repaint after a column's colour or read-only flag changed.
    void gridColumnsChanged();

    void setOptions(unsigned options);
    unsigned options() const { return m_options; }

    // Whole-row selection, by bookmark; rows that go lose their selection.
    int selectedCount() const;
    bool currentRowSelected() const;
    QList<Bookmark> selectedRows() const;
    void selectBookmarks(const QList<Bookmark>& bookmarks);
    void clearRowSelection();

    // Whether a cell editor is open and holds text other than its field's value.
    bool editorChanged() const;
    // Writes the text of an open cell editor to its field (the row goes into edit
    // state) and runs the column's exit check, as leaving the column does; the editor
    // closes once its text is written. Posting, saving or closing without this would
    // drop what the clerk typed while the grid still shows it. Returns false, the
    // error shown, when the field's conversion or the exit check refuses: a refused
    // conversion keeps the editor open, a refused check keeps the row in edit.
    bool commitEdit();

    // The column of the cell cursor; setting it runs the exit and enter events.
    int selectedIndex() const { return m_selectedColumn; }
    void setSelectedIndex(int column);

    // The whole text of a cell that its column is too narrow to show, empty when it fits:
    // what the cell's tooltip shows.
    QString cellToolTip(const QModelIndex& index) const;

    // Ctrl+Del: deletes the selected rows (the current one when none is), after a Yes to
    // a confirmation when dgConfirmDelete is set, through onDeleteRows, so a form keeps
    // what it tracks of the rows. A grid without onDeleteRows deletes nothing.
    void deleteRows();
    std::function<void()> onDeleteRows;

    std::function<void()> onColEnter;
    std::function<void()> onColExit;
    // rect, data column, grid column, state; the canvas may be given a brush colour.
    std::function<void(const QRect&, int, const GridColumn&, QStyle::State)> onDrawColumnCell;
    GridCanvas& canvas() { return m_canvas; }

    // Used by the grid's painting.
    void drawCell(const QRect& rect, int row, int column, QStyle::State state);

protected:
    void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
    bool viewportEvent(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    // With dgCancelOnExit, a row appended and left untouched is dropped when the focus
    // leaves the grid.
    void focusOutEvent(QFocusEvent* event) override;

private:
    QWidget* openEditor() const;
    void followDataSet();
    void syncCurrentRow(int row);
    void selectionFromView();
    void restoreSelection();

    DataSetModel m_model;
    QPointer<TDataSource> m_source;
    unsigned m_options = dgTitles | dgIndicator | dgColumnResize | dgColLines | dgRowLines;
    // The selected rows by bookmark: what the commands ask, also while the dataset's
    // display is suspended and the view's row numbers are stale.
    QSet<Bookmark> m_selected;
    bool m_restoring = false;
    int m_selectedColumn = 0;
    bool m_syncing = false;
    DeferredCall m_followCursor; // the view goes to where the dataset's cursor ended
    GridCanvas m_canvas;
};

} // namespace orvane
