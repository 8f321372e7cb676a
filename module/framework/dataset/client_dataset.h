// SPDX-License-Identifier: Apache-2.0
#pragma once

// The client dataset: rows fetched from a provider of the application server, and
// the changes made to them, which stay pending on the client until they are applied.
//
// Used from the thread that owns it. Every failure raises EDatabaseError whose
// message begins with the dataset's name. Views follow the dataset through its
// signals; while display is suspended (disableControls) none is sent, and the last
// enableControls sends one dataReset.
//
// Calculated fields are computed afresh when a row becomes the current row, when a
// view reads a row (the handler then sees that row as the active record; the
// cursor does not move) and after field writes in edit or insert state. After a
// write they are computed when next read (or when the row is posted, cancelled or
// left), not once per write: a row filled field by field is calculated once, and a
// read between two writes still sees values computed from every write before it.

#include "module/framework/dataset/deferred_call.h"
#include "module/framework/dataset/field.h"
#include "module/framework/dataset/params.h"
#include "module/framework/dataset/record_store.h"
#include "module/framework/dataset/row_order.h"
#include "module/framework/export.h"

#include "server/data_packet.h"

#include <QObject>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <initializer_list>
#include <memory>
#include <unordered_map>
#include <vector>

namespace orvane {

class SDCOMConnection;
class ChangeLog;
class KeyIndexes;
struct KeyPlan;

enum class DataSetState { Inactive, Browse, Edit, Insert };

enum LocateOption : unsigned { LocateCaseInsensitive = 1, LocatePartialKey = 2 };
using LocateOptions = unsigned;

// A value of an exact search by key fields, given in its field's own terms so that
// no variant is built per search: a number for a Smallint, Integer or Float field,
// a text for a String field, or null. The text is only viewed: it must outlive the
// search.
class KeyValue {
public:
    enum class Kind : std::uint8_t { Null, Number, Text };
    KeyValue() = default;
    KeyValue(double number)
        : m_kind(Kind::Number),
          m_number(number)
    {
    }
    KeyValue(int number)
        : KeyValue(double(number))
    {
    }
    KeyValue(QStringView text)
        : m_kind(Kind::Text),
          m_text(text)
    {
    }
    KeyValue(const QString& text)
        : KeyValue(QStringView(text))
    {
    }
    Kind kind() const { return m_kind; }
    double number() const { return m_number; }
    QStringView text() const { return m_text; }
    QVariant toVariant() const;

private:
    Kind m_kind = Kind::Null;
    double m_number = 0;
    QStringView m_text;
};

// Names a row for as long as it exists, across edits and other rows' changes.
using Bookmark = quint64;

class ORVANE_FRAMEWORK_EXPORT SClientDataSet : public QObject {
    Q_OBJECT
public:
    explicit SClientDataSet(const QString& name, QObject* parent = nullptr);
    ~SClientDataSet() override;

    QString name() const { return objectName(); }

    // Where rows come from.
    QString providerName() const { return m_providerName; }
    void setProviderName(const QString& name) { m_providerName = name; }
    SDCOMConnection* remoteServer() const { return m_remoteServer; }
    void setRemoteServer(SDCOMConnection* connection);

    // The query as lines; changing it rebuilds the parameters from its ":name"
    // placeholders, in order of occurrence and duplicates kept, all without value.
    const QStringList& sql() const { return m_sql; }
    void setSql(const QStringList& lines);
    void clearSql() { setSql({}); }
    void addSqlLine(const QString& line);
    // The lines joined by CR LF, ended by one more; empty without lines.
    QString commandText() const;
    Params& params() { return m_params; }
    const Params& params() const { return m_params; }

    // Resource settings that the framework reads.
    int company() const { return m_company; }
    void setCompany(int company) { m_company = company; }
    QString sMainTable() const { return m_mainTable; }
    void setSMainTable(const QString& table) { m_mainTable = table; }
    bool sAuditFields() const { return m_auditFields; }
    void setSAuditFields(bool on) { m_auditFields = on; }
    bool storeDefs() const { return m_storeDefs; }
    void setStoreDefs(bool on) { m_storeDefs = on; }
    // The stored column definitions; informative, rows are typed by the fields.
    const std::vector<FieldDef>& storedDefs() const { return m_storedDefs; }
    void setStoredDefs(std::vector<FieldDef> defs) { m_storedDefs = std::move(defs); }
    // A filter text is kept, and filtering stays off: rows are never filtered here.
    QString filter() const { return m_filter; }
    void setFilter(const QString& text) { m_filter = text; }
    bool filtered() const { return false; }

    // Fields declared before opening are the dataset's persistent fields; without
    // any, fields are made from the packet's columns at each open.
    Field& addField(const FieldDef& def);
    int fieldCount() const { return int(m_fields.size()); }
    Field& field(int index) const { return *m_fields[std::size_t(index)]; }
    Field* findField(QStringView name) const;
    Field& fieldByName(QStringView name) const;
    void setOnCalcFields(std::function<void(SClientDataSet&)> handler) { m_onCalcFields = std::move(handler); }
    // Computes the current row's calculated fields again, as when it became current:
    // for a handler whose sources have changed since (another dataset opened). Views
    // are told the row changed. Nothing happens while a row is edited or inserted.
    void recalculate();

    DataSetState state() const { return m_state; }
    bool active() const { return m_state != DataSetState::Inactive; }
    void open();
    // Drops the rows and every pending change.
    void close();

    void first();
    void last();
    void next();
    void prior();
    bool eof() const { return m_eof; }
    bool bof() const { return m_bof; }
    int recordCount() const;
    bool isEmpty() const { return recordCount() == 0; }
    // 1-based position of the current row; 0 when there is none.
    int recNo() const;

    void append();
    void edit();
    // Posts the row being edited or inserted; a required field without value refuses.
    void post();
    void cancel();
    // Deletes the current row (pending until applied).
    void remove();
    // Whether a field was written since edit or append.
    bool modified() const { return m_modified; }
    // Leaves edit or insert state: posts a modified row, cancels an untouched one and
    // one being inserted that the owner calls unfinished.
    void checkBrowseMode();
    // Runs at the start of every post; an error it raises refuses the post, and the
    // row stays in edit or insert state with what was written, as a required field
    // without value leaves it.
    void setBeforePost(std::function<void(SClientDataSet&)> check) { m_beforePost = std::move(check); }
    // Tells whether the row being inserted is still unfinished (its writer failed half
    // way). Such a row is cancelled whenever the dataset would post it on its way
    // elsewhere (a move, an append, a refresh, an apply), and an explicit post of it
    // is refused: a half-written row is never posted.
    void setUnfinishedInsert(std::function<bool(const SClientDataSet&)> unfinished)
    {
        m_unfinishedInsert = std::move(unfinished);
    }
    bool unfinishedInsert() const;
    // The current row's value of |field| as stored, before the edit being made; null
    // for a row being inserted.
    QVariant storedValue(const Field& field) const;

    int changeCount() const;
    // Whether the current fetched or posted row is already one of those changes: its
    // edit then adds none of its own.
    bool currentRowPending() const;
    // Undoes every pending change: inserted rows go, deleted rows come back, edited
    // rows get their fetched values again.
    void cancelUpdates();
    // The pending changes as the provider takes them; mergeChangeLog accepts them
    // as saved. applyUpdates sends them through the connection in one transaction.
    server::Delta delta() const;
    // The same from its |firstChange|-th change on, and what tells whether the changes
    // before it are still those (ChangeLog::epoch): for a journal that adds new rows only.
    server::Delta deltaFrom(int firstChange) const;
    std::uint64_t changeEpoch() const;
    // The row of the |index|-th change of delta(): 0 when there is none, or the row
    // was deleted (it is in no view).
    Bookmark changeBookmark(int index) const;
    // Puts |delta| (as delta() gave it, in an earlier run) back as pending changes:
    // insertions as new rows, edits and deletions on the rows they were made to,
    // found by their key as fetched. Returns how many came back; a change whose row
    // is not here is left out. Refused (EDatabaseError) for a delta of other columns
    // or another provider. No check of the dataset's runs: the rows were checked when
    // they were made, and the server checks them again when they are saved.
    int restoreChanges(const server::Delta& delta);
    void mergeChangeLog();
    // Forgets the pending insertions at |changes|, indexes into delta().changes: their
    // rows go as rows never posted would (a save left them out). Other indexes are
    // passed over. In browse state.
    void dropInsertions(const std::vector<int>& changes);
    void applyUpdates();
    // Fetches the rows again with the same parameters; refused with changes pending.
    void refresh();

    // Exact searches go through a hash index on the key fields; the partial-key and
    // case-insensitive options walk the rows in order. The first row that matches in
    // dataset order is taken. locate moves the cursor; lookup does not and returns
    // the result field's value (a list for "a;b"), or null when no row matches.
    bool locate(const QString& keyFields, const QVariantList& values, LocateOptions options = 0);
    QVariant lookup(const QString& keyFields, const QVariantList& values, const QString& resultFields);
    // locate and lookup without options, for searches repeated once per row of a
    // walk; they find what locate and lookup find with the same values as variants.
    bool locateKey(const QString& keyFields, std::initializer_list<KeyValue> values);
    QVariant lookupKey(const QString& keyFields, std::initializer_list<KeyValue> values, const QString& resultFields);

    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark);

    void disableControls();
    void enableControls();
    bool controlsDisabled() const { return m_disableCount > 0; }
    // While a batch is open (nested), views hear of appended rows together: one
    // rowsAboutToBeInserted/rowsInserted for every row appended since they last heard,
    // sent when the events next run (a progress display's paint then shows them) and
    // when the last batch closes. A walk that appends thousands of rows thus costs the
    // grid one insertion per paint, not one per row. Everything else is told as usual.
    void beginAppendBatch();
    void endAppendBatch();

    // For views: rows as shown, including a row being inserted.
    int displayRowCount() const;
    // The display rows that views have been told of: all of them but those an open
    // batch has appended since they last heard.
    int shownRowCount() const
    {
        return m_appendBatches > 0 ? std::min(m_announcedRows, displayRowCount()) : displayRowCount();
    }
    int currentDisplayRow() const;
    QVariant displayValue(int row, const Field& field);
    Bookmark bookmarkAt(int row) const;
    void moveToDisplayRow(int row);
    // Runs |action| with |row| as the active record (its calculated fields computed)
    // and the cursor where it was, as painting a row needs.
    void withDisplayRow(int row, const std::function<void()>& action);

    // Used by Field; the active record's value (its calculated fields computed first
    // when a write left them stale) and the checked write.
    QVariant activeValue(const Field& field);
    void writeField(const Field& field, const QVariant& value);
    [[noreturn]] void fail(const QString& message) const;

signals:
    void dataReset();
    // Display rows |first| to |last|, at the end.
    void rowsAboutToBeInserted(int first, int last);
    void rowsInserted();
    void rowsAboutToBeRemoved(int row);
    void rowsRemoved();
    void rowChanged(int row);
    void currentRowChanged(int row);
    void stateChanged();

private:
    friend class ActiveRecordScope;
    static constexpr std::uint32_t kNoSlot = RecordStore::kNoSlot;

    // The row that fields read and the calculated-field handler sees: the row being
    // edited or inserted, or a slot; with its calculated values.
    struct ActiveRecord {
        bool fromBuffer = false;
        std::uint32_t slot = kNoSlot;
        std::vector<QVariant> calc;
        // The row being edited or inserted was written since calc was computed.
        bool stale = false;
    };

    void requireActive() const;
    void requireBrowsable();
    void setState(DataSetState state);
    // Takes the packet's rows over; its texts may be left moved out.
    void load(server::DataPacket& packet, bool keepSlots = false);
    void buildFieldsFrom(const server::DataPacket& packet);
    QStringList keptColumns() const;
    void dropFields();
    void resetRows();
    void moveCursor(int position);
    void calculate(bool fromBuffer, std::uint32_t slot);
    void calculateCurrent();
    // Back to browse state from edit (or from insert once the row is posted): the
    // buffer goes and the current row shows as stored.
    void leaveEdit();
    std::uint32_t currentSlot() const;
    bool isEditRow(int row) const;
    const KeyPlan& keyPlan(const QString& keyFields) const;
    std::uint32_t findRow(const QString& keyFields, const QVariantList& values, LocateOptions options);
    std::uint32_t findKey(const QString& keyFields, std::initializer_list<KeyValue> values);
    QVariant resultOf(std::uint32_t slot, const QString& resultFields);
    void notifyReset();
    bool notifying() const { return m_disableCount == 0; }
    // Whether views know of display row |row|: appended rows of an open batch are
    // told later, together, and nothing about them reaches views before.
    bool rowShown(int row) const { return m_appendBatches == 0 || row < m_announcedRows; }
    // Tells views of the rows an open batch has appended since they last heard.
    void announceAppended();

    QString m_providerName;
    SDCOMConnection* m_remoteServer = nullptr;
    QStringList m_sql;
    QString m_commandText;
    Params m_params;
    int m_company = 0;
    QString m_mainTable;
    bool m_auditFields = true;
    bool m_storeDefs = true;
    std::vector<FieldDef> m_storedDefs;
    QString m_filter;

    // Field names compare without case; looked up without building a folded copy.
    struct FieldNameHash {
        using is_transparent = void;
        std::size_t operator()(QStringView name) const;
    };
    struct FieldNameEqual {
        using is_transparent = void;
        bool operator()(QStringView a, QStringView b) const;
    };
    std::vector<std::unique_ptr<Field>> m_fields;
    std::unordered_map<QString, Field*, FieldNameHash, FieldNameEqual> m_fieldNames;
    std::vector<Field*> m_dataFields;
    std::vector<Field*> m_calcFields;
    bool m_dynamicFields = false;
    std::function<void(SClientDataSet&)> m_onCalcFields;
    std::function<void(SClientDataSet&)> m_beforePost;
    std::function<bool(const SClientDataSet&)> m_unfinishedInsert;

    DataSetState m_state = DataSetState::Inactive;
    RecordStore m_store;
    RowOrder m_order;
    // The change log and the key indexes are the framework's own (private headers),
    // hence held through pointers; both are made with the dataset and live as long.
    std::unique_ptr<ChangeLog> m_changes; // works on m_store

    int m_cursor = -1;
    bool m_eof = true;
    bool m_bof = true;
    std::vector<QVariant> m_buffer; // the row being edited or inserted
    bool m_modified = false;
    int m_positionBeforeInsert = -1;

    ActiveRecord m_active;
    bool m_calculating = false;

    std::unique_ptr<KeyIndexes> m_keys;
    // Packet column of each data field, for the column list it was found in (kept, so
    // that list's identity means the same columns).
    std::vector<int> m_source;
    std::vector<bool> m_direct; // whether that column has the field's own type
    QList<server::ColumnDesc> m_sourceOf;
    int m_disableCount = 0;
    int m_appendBatches = 0;
    int m_announcedRows = 0; // display rows that views know of, while a batch is open
    DeferredCall m_announceLater;
};

} // namespace orvane
