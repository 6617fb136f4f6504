#pragma once

// The item model of a probe: a tree whose rows are states and whose children are
// a state's successors, one row per transition, labelled with the event. Children
// are computed on request on the global thread pool; a table of every state shown
// lets a view find all rows that stand for one state.

#include <atomic>
#include <memory>
#include <mutex>

#include <QAbstractItemModel>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPointer>
#include <QString>
#include <QStringList>

#include "gui/probe/probeable.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI {

class SessionActionTracker;

// GUI thread, apart from the background tasks it starts. One column; a valid
// index carries its item as internal pointer, the invalid index is the root item.
// The model outlives every task it started: it is destroyed only once
// during_operation() is false, which it stays until each task has ended.
class ProbeableModel : public QAbstractItemModel {
    Q_OBJECT

public:
    // One row. Its children and its texts are made only by the task that divides its parent (or, once
    // loaded, itself) on a worker thread; the GUI thread reads the texts that a commit has published.
    class ProbeableItem {
    public:
        // A null event is the empty text.
        ProbeableItem(ProbeableModel* model, Probeable& probeable, QString const* event, int index_in_parent,
                      ProbeableItem const* parent);
        ~ProbeableItem();
        ProbeableItem(ProbeableItem const&) = delete;
        ProbeableItem& operator=(ProbeableItem const&) = delete;

        QString const& event() const { return event_; }
        int index_in_parent() const { return index_in_parent_; }
        ProbeableItem* parent() const { return parent_; }
        Probeable& probeable() const { return probeable_; }
        int child_count() const { return children_.size(); }
        ProbeableItem* child_at(int i) const { return children_.at(i); }
        bool children_loaded() const { return loaded_; }
        bool is_dividing() const { return dividing_; }

        // The row's HTML text as last made on a worker thread; nothing is computed here.
        QString const& description() const { return description_; }
        // The state's own text, as printed when the row's HTML text was made.
        QString const& text() const { return text_; }

        void begin_background_divide();
        // A failed (cancelled) load leaves the row not loaded and its texts as they were; a done one
        // publishes the texts made with the children, which may show messages found while loading.
        void commit_background_load(bool failed);

        // Worker thread: the children made from the probeable's transitions, each described, sorted by
        // event; their number. A cancellation passes to the caller and changes nothing. Any other
        // failure of the transitions leaves the row without children and names the failure in its text.
        int background_load_children();
        // Worker thread: enters the children into the model's table.
        void background_index();

    private:
        // Worker thread: the row's HTML text and the state's text, from its probeable; a cancellation
        // passes to the caller. A description that fails otherwise keeps the state's text made before
        // (none for a new row) and shows the failure as an error block, as it shows `failure`.
        void describe(QString& description, QString& text, QString const& failure = {}) const;

        Probeable& probeable_;
        int index_in_parent_;
        bool dividing_ = false;
        QString event_;
        ProbeableItem* parent_;
        bool loaded_ = false;
        QList<ProbeableItem*> children_;
        QString description_;
        QString text_;
        // Made by the divide task, published by the commit on the GUI thread.
        QString loaded_description_;
        QString loaded_text_;
        ProbeableModel* model_;
    };

    // Takes the probeable out of the pointer and hands the model's canceller to it.
    ProbeableModel(std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker, QObject* parent);
    ~ProbeableModel() override;

    // Starts the first computation: the table entry and the children of the top row.
    void initialise();

    Canceller& canceller() { return canceller_; }
    // While a child computation or an index task runs.
    bool during_operation() const;

    ProbeableItem* item_at_index(QModelIndex const& index) const;
    Probeable* probeable_at_index(QModelIndex const& index) const;
    // The top-level row; invalid until it is known.
    QModelIndex rootIndex() const;
    // The events from the top-level row down to the index.
    QStringList trace_to(QModelIndex const& index) const;
    // Every row shown so far that stands for the same state as the index.
    QList<QModelIndex> equivalent_indicies(QModelIndex const& index) const;
    // Has every view repaint the rows (dataChanged for each valid index).
    void redraw_indicies(QList<QModelIndex> const& indices);

    QModelIndex index(int row, int column, QModelIndex const& parent = QModelIndex()) const override;
    QModelIndex parent(QModelIndex const& index) const override;
    int rowCount(QModelIndex const& parent = QModelIndex()) const override;
    int columnCount(QModelIndex const& parent = QModelIndex()) const override;
    bool hasChildren(QModelIndex const& parent = QModelIndex()) const override;
    bool canFetchMore(QModelIndex const& parent) const override;
    void fetchMore(QModelIndex const& parent) override;
    Qt::ItemFlags flags(QModelIndex const& index) const override;
    QVariant data(QModelIndex const& index, int role = Qt::DisplayRole) const override;

Q_SIGNALS:
    void operation_started();
    void operation_finished(QModelIndex const& index);
    void all_operations_finished();

private Q_SLOTS:
    void background_divide_done(Corvane::GUI::ProbeableModel::ProbeableItem* item_to_divide, int created_row_count);

private:
    void background_initialise();
    void background_divide(ProbeableItem* item);
    // The index of an item: invalid for the root item.
    QModelIndex index_of(ProbeableItem* item) const;
    // Enters one state into the table, under the lock.
    void add_to_table(ProbeableItem* item);
    // Worker thread: hands the end of a divide to the GUI thread.
    void post_divide_done(ProbeableItem* item, int count);
    // Worker thread: hands the end of an index task to the GUI thread.
    void post_index_task_ended();

private Q_SLOTS:
    // Counts an index task down; the last one of an idle model announces it.
    void index_task_ended();

private:
    // Owns the probeable given to the constructor, and through it every state explored.
    std::unique_ptr<Probeable> root_probeable_;
    std::unique_ptr<ProbeableItem> root_item_;
    mutable std::mutex mutex_;
    QMultiHash<QPointer<Probeable>, ProbeableItem*> table_;
    // The running child computations and index tasks. Both change on the GUI
    // thread only: a task hands its end over by a queued call, posted while the
    // count still keeps the model alive, and touches nothing of the model after.
    std::atomic<int> dividing_{0};
    std::atomic<int> index_tasks_{0};
    SessionActionTracker& tracker_;
    Canceller canceller_;
};

} // namespace Corvane::GUI
