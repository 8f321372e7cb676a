// SPDX-License-Identifier: Apache-2.0
#include "module/framework/db_grid.h"

#include "module/framework/application.h"
#include "module/framework/data_source.h"
#include "module/framework/dialogs.h"

#include <QApplication>
#include <QFocusEvent>
#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMetaProperty>
#include <QPainter>
#include <QStyledItemDelegate>
#include <QToolTip>

namespace orvane {

namespace {

// Keeps a table view and a dataset in step, with the dataset deciding the current row. Its cursor
// moves reach the view through m_followCursor and syncCurrentRow; the user's moves reach it
// through currentChanged, after the column events. m_syncing marks moves that must neither run
// events nor move the dataset. m_restoring does the like for selections, whose lasting form is the
// bookmark set m_selected. The delegate asks drawCell for a colour before it paints a cell, and
// writes edits to the model under the application's guard.
class GridDelegate : public QStyledItemDelegate {
public:
    explicit GridDelegate(TOrvaneDBgrid* grid)
        : QStyledItemDelegate(grid),
          m_grid(grid)
    {
    }

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        // One canvas serves the whole grid: without this reset, a colour set for one cell would
        // carry over to the next cell whose handler sets none.
        m_grid->canvas().brushColor = QColor();
        m_grid->drawCell(option.rect, index.row(), index.column(), option.state);
        const QColor brush = m_grid->canvas().brushColor;
        if (!brush.isValid()) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        // The handler's colour stands for the row; a selected row shows it mixed half
        // and half with the selection's, so that it is seen selected too.
        const bool selected = option.state & QStyle::State_Selected;
        // The Active group is named outright, so the mix stays the same when the window is
        // inactive.
        const QColor highlight = option.palette.color(QPalette::Active, QPalette::Highlight);
        // Each channel is averaged in whole numbers: a brush red of 200 over a highlight red of 51
        // gives 125.
        const QColor fill = selected
            ? QColor((brush.red() + highlight.red()) / 2, (brush.green() + highlight.green()) / 2,
                     (brush.blue() + highlight.blue()) / 2)
            : brush;
        painter->fillRect(option.rect, fill);
        QStyleOptionViewItem plain = option;
        // With the selected state left on, the style would paint its own highlight over the mixed
        // fill.
        plain.state &= ~QStyle::State_Selected;
        plain.backgroundBrush = fill;
        initStyleOption(&plain, index);
        plain.backgroundBrush = fill;
        // Without the selected state the style draws with the Text role, so the highlighted text
        // colour is put there for a selected row.
        plain.palette.setColor(QPalette::Text,
                               selected ? option.palette.color(QPalette::Active, QPalette::HighlightedText)
                                        : QColor(Qt::black));
        QStyledItemDelegate::paint(painter, plain, index);
    }

    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        // What Qt's own setModelData does, done here: the model refuses a value by raising,
        // and an error must not unwind through Qt's frames between the guard and the
        // model (built without exceptions, they would leak what they hold).
        const QByteArray property = editor->metaObject()->userProperty().name();
        // An editor class without a user property has no value to read here; Qt's own way is used,
        // still under the guard.
        if (property.isEmpty()) {
            Application().guard([&] { QStyledItemDelegate::setModelData(editor, model, index); });
            return;
        }
        Application().guard([&] { model->setData(index, editor->property(property.constData()), Qt::EditRole); });
    }

private:
    TOrvaneDBgrid* m_grid;
};

} // namespace

TOrvaneDBgrid::TOrvaneDBgrid(QWidget* parent)
    : QTableView(parent),
      m_followCursor(this, [this] {
          if (SClientDataSet* ds = dataSet())
              syncCurrentRow(ds->currentDisplayRow());
      })
{
    // The model is set first, because that creates the selection model whose signal is connected
    // below.
    setModel(&m_model);
    setItemDelegate(new GridDelegate(this));
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                    | QAbstractItemView::AnyKeyPressed);
    verticalHeader()->setDefaultSectionSize(20);
    verticalHeader()->setFixedWidth(14);
    setOptions(m_options);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] { selectionFromView(); });
    // While rows come and go the view moves its current index on its own; the
    // dataset decides the current row, so the view follows it afterwards.
    const auto hold = [this] { m_syncing = true; };
    // m_syncing is a flag and not a counter: each hold needs its closing signal, or currentChanged
    // and syncCurrentRow would go on ignoring moves. It is cleared before the request because
    // syncCurrentRow returns at once while it is set.
    const auto follow = [this] {
        m_syncing = false;
        m_followCursor.request();
    };
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeInserted, this, hold);
    connect(&m_model, &QAbstractItemModel::rowsAboutToBeRemoved, this, hold);
    connect(&m_model, &QAbstractItemModel::modelAboutToBeReset, this, hold);
    connect(&m_model, &QAbstractItemModel::rowsInserted, this, follow);
    connect(&m_model, &QAbstractItemModel::rowsRemoved, this, follow);
    connect(&m_model, &QAbstractItemModel::modelReset, this, [this, follow] {
        follow();
        restoreSelection();
    });
}

void TOrvaneDBgrid::setDataSource(TDataSource* source)
{
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &TDataSource::dataSetChanged, this, [this] { followDataSet(); });
    followDataSet();
}

// Runs when the source is replaced and when the source changes its dataset. The old dataset is
// taken from the model, since m_source already points to the new state by then.
void TOrvaneDBgrid::followDataSet()
{
    if (SClientDataSet* old = m_model.dataSet())
        disconnect(old, nullptr, this, nullptr);
    SClientDataSet* ds = m_source ? m_source->dataSet() : nullptr;
    // Bookmarks mean something only in their own dataset. They go before the model switches, so
    // that a reset during the switch cannot look them up in the new one.
    if (ds != m_model.dataSet())
        m_selected.clear();
    m_model.setDataSet(ds);
    if (ds) {
        connect(ds, &SClientDataSet::currentRowChanged, this, [this](int) { m_followCursor.request(); });
        connect(ds, &SClientDataSet::dataReset, this, [this] { m_followCursor.request(); });
        syncCurrentRow(ds->currentDisplayRow());
    }
}

void TOrvaneDBgrid::setGridColumns(std::vector<GridColumn> columns)
{
    m_model.setColumns(std::move(columns));
    for (int i = 0; i < columnCountOfGrid(); ++i) {
        // A negative width leaves the column at the width the view already has.
        const int width = m_model.column(i).width;
        if (width >= 0)
            setColumnWidth(i, width);
    }
}

void TOrvaneDBgrid::gridColumnsChanged()
{
    m_model.columnsChanged();
    viewport()->update();
}

// The argument replaces the whole set, so a bit left out is switched off: dgTitles | dgRowSelect
// (34) hides the indicator and the grid lines.
void TOrvaneDBgrid::setOptions(unsigned options)
{
    m_options = options;
    horizontalHeader()->setVisible(options & dgTitles);
    verticalHeader()->setVisible(options & dgIndicator);
    horizontalHeader()->setSectionResizeMode((options & dgColumnResize) ? QHeaderView::Interactive
                                                                        : QHeaderView::Fixed);
    setSelectionBehavior((options & dgRowSelect) ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
    setSelectionMode((options & dgMultiSelect) ? QAbstractItemView::ExtendedSelection
                                               : QAbstractItemView::SingleSelection);
    setTabKeyNavigation(options & dgTabs);
    // Qt has a single switch for the lines, so either bit shows both the column and the row lines.
    setShowGrid(options & (dgColLines | dgRowLines));
}

int TOrvaneDBgrid::selectedCount() const
{
    return int(selectedRows().size());
}

// Bookmarks of rows that are gone are filtered out on reading and stay in m_selected until it is
// next replaced. The order is that of the set, not of the display.
QList<Bookmark> TOrvaneDBgrid::selectedRows() const
{
    QList<Bookmark> rows;
    SClientDataSet* ds = dataSet();
    if (!ds)
        return rows;
    for (Bookmark b : m_selected)
        if (ds->bookmarkValid(b))
            rows << b;
    return rows;
}

bool TOrvaneDBgrid::currentRowSelected() const
{
    SClientDataSet* ds = dataSet();
    if (!ds || !ds->active() || ds->isEmpty())
        return false;
    return m_selected.contains(ds->bookmark());
}

void TOrvaneDBgrid::selectBookmarks(const QList<Bookmark>& bookmarks)
{
    SClientDataSet* ds = dataSet();
    if (!ds)
        return;
    const QSet<Bookmark> wanted(bookmarks.begin(), bookmarks.end());
    // One range per run of neighbouring rows: the view walks every range on each paint
    // and each question about a row, so a range per row would make both cost the
    // whole selection.
    QItemSelection selection;
    const int lastColumn = std::max(0, columnCountOfGrid() - 1);
    const int rows = m_model.rowCount();
    // With rows 2, 3, 4 and 7 wanted, the loop makes two ranges, 2 to 4 and 7 to 7; the inner loop
    // leaves row one past the end of the run.
    for (int row = 0; row < rows;) {
        if (!wanted.contains(ds->bookmarkAt(row))) {
            ++row;
            continue;
        }
        const int first = row;
        while (row < rows && wanted.contains(ds->bookmarkAt(row)))
            ++row;
        selection.select(m_model.index(first, 0), m_model.index(row - 1, lastColumn));
    }
    // Keeps selectionFromView from rebuilding m_selected while the view is being changed from
    // here.
    m_restoring = true;
    selectionModel()->select(selection, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    m_restoring = false;
    // Stored as asked, including bookmarks that no displayed row matched.
    m_selected = wanted;
}

void TOrvaneDBgrid::clearRowSelection()
{
    // Cleared directly, because selectionFromView ignores the view's signal while the dataset's
    // controls are disabled.
    m_selected.clear();
    if (selectionModel())
        selectionModel()->clearSelection();
}

void TOrvaneDBgrid::selectionFromView()
{
    SClientDataSet* ds = dataSet();
    // With the controls disabled the view's row numbers may be stale, and reading bookmarks by
    // them would select the wrong rows.
    if (m_restoring || !ds || (ds->controlsDisabled()))
        return;
    m_selected.clear();
    // Qt returns only rows selected in every column, so one selected cell of several does not
    // count as a selected row.
    for (const QModelIndex& index : selectionModel()->selectedRows()) {
        const Bookmark b = ds->bookmarkAt(index.row());
        if (b != 0)
            m_selected.insert(b);
    }
}

// Qt resets a selection model without a selectionChanged signal, so m_selected still holds the
// bookmarks from before the reset. selectedRows() drops the invalid ones and selectBookmarks()
// shows and stores the rest.
void TOrvaneDBgrid::restoreSelection()
{
    // A reset (a refresh, display resumed) keeps the selection of rows that remain.
    if (dataSet())
        selectBookmarks(selectedRows());
}

void TOrvaneDBgrid::syncCurrentRow(int row)
{
    if (row < 0 || row >= m_model.rowCount() || m_syncing)
        return;
    // Makes currentChanged return early: the move comes from the dataset, so no column events run
    // and the dataset is not moved again.
    m_syncing = true;
    // NoUpdate moves the cell cursor and leaves the selection alone. The column is clamped: a
    // remembered column 5 in a grid of three lands on column 2.
    selectionModel()->setCurrentIndex(
        m_model.index(row, std::clamp(m_selectedColumn, 0, std::max(0, columnCountOfGrid() - 1))),
        QItemSelectionModel::NoUpdate);
    m_syncing = false;
}

void TOrvaneDBgrid::setSelectedIndex(int column)
{
    if (column < 0 || column >= columnCountOfGrid() || column == m_selectedColumn)
        return;
    if (m_model.rowCount() > 0) {
        // The dataset's row: the view may not have followed its cursor yet.
        const int row = std::clamp(dataSet()->currentDisplayRow(), 0, m_model.rowCount() - 1);
        // currentChanged runs the exit and enter events.
        selectionModel()->setCurrentIndex(m_model.index(row, column), QItemSelectionModel::NoUpdate);
        return;
    }
    // Without rows there is no index to move to, so the events run here. An error from onColExit
    // goes to the caller and the column stays as it was.
    if (onColExit)
        onColExit();
    m_selectedColumn = column;
    if (onColEnter)
        onColEnter();
}

void TOrvaneDBgrid::currentChanged(const QModelIndex& current, const QModelIndex& previous)
{
    QTableView::currentChanged(current, previous);
    if (m_syncing || !current.isValid())
        return;
    SClientDataSet* ds = dataSet();
    if (current.column() != m_selectedColumn) {
        bool refused = false;
        // Caught here and not by the guard, because a refusal must be known: the cursor returns to
        // the old column and onColEnter does not run.
        try {
            if (onColExit)
                onColExit();
        } catch (const std::exception& error) {
            refused = true;
            m_syncing = true;
            selectionModel()->setCurrentIndex(m_model.index(current.row(), m_selectedColumn),
                                              QItemSelectionModel::NoUpdate);
            m_syncing = false;
            Application().showException(error);
        }
        if (refused)
            return;
        // Set between the two events: onColExit still sees the old column in selectedIndex(),
        // onColEnter already sees the new one.
        m_selectedColumn = current.column();
        Application().guard([&] {
            if (onColEnter)
                onColEnter();
        });
    }
    // The rows are equal when only the column changed, and then the dataset is not asked to move.
    if (ds && ds->active() && current.row() != ds->currentDisplayRow()) {
        Application().guard([&] { ds->moveToDisplayRow(current.row()); });
        // If the move failed, the dataset's cursor may still be on the old row, so the view is
        // brought back to wherever the dataset is.
        syncCurrentRow(ds->currentDisplayRow());
    }
}

QString TOrvaneDBgrid::cellToolTip(const QModelIndex& index) const
{
    if (!index.isValid())
        return {};
    const QString text = m_model.data(index, Qt::DisplayRole).toString();
    // The delegate keeps this margin on each side of a cell's text.
    const int margin = style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1;
    // In a cell 100 pixels wide with a margin of 3, the room is 94: a text of 94 fits and gives no
    // tooltip, one of 95 does.
    const int room = visualRect(index).width() - 2 * margin;
    return fontMetrics().horizontalAdvance(text) > room ? text : QString();
}

bool TOrvaneDBgrid::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        const auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        const QString whole = cellToolTip(index);
        if (!whole.isEmpty()) {
            QToolTip::showText(help->globalPos(), whole, viewport(), visualRect(index));
            return true;
        }
    }
    return QTableView::viewportEvent(event);
}

void TOrvaneDBgrid::keyPressEvent(QKeyEvent* event)
{
    // The modifiers must match exactly, so Ctrl+Shift+Del goes on to the view.
    if (event->key() == Qt::Key_Delete && event->modifiers() == Qt::ControlModifier) {
        event->accept();
        Application().guard([this] { deleteRows(); });
        return;
    }
    QTableView::keyPressEvent(event);
}

void TOrvaneDBgrid::deleteRows()
{
    SClientDataSet* ds = dataSet();
    // Only a grid whose form says how its rows go deletes: elsewhere the rows are
    // there to be read (or to be changed by the form's own commands), never removed.
    if (!onDeleteRows) {
        QApplication::beep();
        return;
    }
    if (!ds || !ds->active() || ds->isEmpty())
        return;
    // The current row becomes the selection, so that onDeleteRows finds it through selectedRows().
    // It stays selected if the user answers No.
    if (selectedCount() == 0)
        selectBookmarks({ds->bookmark()});
    const QString question = selectedCount() > 1 ? QStringLiteral("¿Borrar los registros seleccionados?")
                                                 : QStringLiteral("¿Borrar el registro?");
    if ((m_options & dgConfirmDelete) && MessageDlg(question, MsgDlgType::Confirmation, mbYes | mbNo, 0) != mrYes)
        return;
    onDeleteRows();
}

void TOrvaneDBgrid::focusOutEvent(QFocusEvent* event)
{
    QTableView::focusOutEvent(event);
    // The focus going to the grid's own cell editor, another window or a popup is not leaving it.
    const QWidget* now = QApplication::focusWidget();
    if (!(m_options & dgCancelOnExit) || (now && isAncestorOf(now)) || event->reason() == Qt::ActiveWindowFocusReason
        || event->reason() == Qt::PopupFocusReason)
        return;
    SClientDataSet* ds = dataSet();
    if (ds && ds->state() == DataSetState::Insert && !ds->modified())
        Application().guard([ds] { ds->cancel(); });
}

QWidget* TOrvaneDBgrid::openEditor() const
{
    // The state is checked because indexWidget would also return a widget placed permanently in
    // the cell, which is not an open editor.
    return state() == QAbstractItemView::EditingState ? indexWidget(currentIndex()) : nullptr;
}

bool TOrvaneDBgrid::editorChanged() const
{
    QWidget* editor = openEditor();
    if (!editor)
        return false;
    const QVariant typed = editor->metaObject()->userProperty().read(editor);
    // Compared as text, so that "12" in the editor equals a stored number 12 although the types
    // differ.
    return typed.toString() != m_model.data(currentIndex(), Qt::EditRole).toString();
}

bool TOrvaneDBgrid::commitEdit()
{
    QWidget* editor = openEditor();
    if (!editor)
        return true;
    // An unchanged editor just closes: nothing is written, so the row does not enter edit state,
    // and the exit check does not run.
    if (!editorChanged()) {
        closeEditor(editor, QAbstractItemDelegate::NoHint);
        return true;
    }
    // Written straight to the model and not through the delegate, whose guard would keep the error
    // from reaching this method and its return value.
    try {
        m_model.setData(currentIndex(), editor->metaObject()->userProperty().read(editor), Qt::EditRole);
    } catch (const std::exception& error) {
        Application().showException(error);
        return false;
    }
    // Closed before the exit check, as the text is already in the field; NoHint keeps the view
    // from opening another cell's editor.
    closeEditor(editor, QAbstractItemDelegate::NoHint);
    try {
        if (onColExit)
            onColExit();
    } catch (const std::exception& error) {
        Application().showException(error);
        return false;
    }
    return true;
}

void TOrvaneDBgrid::drawCell(const QRect& rect, int row, int column, QStyle::State state)
{
    SClientDataSet* ds = dataSet();
    if (!onDrawColumnCell || !ds || column < 0 || column >= columnCountOfGrid())
        return;
    // The painted row need not be the current one, so the handler runs inside withDisplayRow. Its
    // answer comes back through m_canvas, which the delegate reads once this returns.
    Application().guard(
        [&] { ds->withDisplayRow(row, [&] { onDrawColumnCell(rect, column, m_model.column(column), state); }); });
}

} // namespace orvane
