#include "gui/probe/probeable_model.h"

#include <algorithm>
#include <exception>
#include <vector>

#include <QMetaObject>
#include <QMetaType>
#include <QtConcurrent>

#include "core/pretty_print.h"
#include "core/session_action_tracker.h"
#include "errors/compiler_error.h"
#include "gui/probe/singleton_prober.h"

namespace Corvane::GUI {

namespace {

// Descriptions longer than this lose their spaces.
constexpr int long_description = 100;

// The message of a failure that is not a cancellation.
QString failure_text(std::exception_ptr const& failure, ProcessCompiler::Session const* session)
{
    try {
        std::rethrow_exception(failure);
    } catch (ProcessCompiler::CompilerError const& error) {
        return to_qstring(error.to_string(session, false));
    } catch (std::exception const& error) {
        return to_qstring(error.what());
    } catch (...) {
        return QStringLiteral("unknown error");
    }
}

} // namespace

ProbeableModel::ProbeableItem::ProbeableItem(ProbeableModel* model, Probeable& probeable, QString const* event,
                                             int index_in_parent, ProbeableItem const* parent)
    : probeable_(probeable), index_in_parent_(index_in_parent), event_(event != nullptr ? *event : QString()),
      parent_(const_cast<ProbeableItem*>(parent)), model_(model)
{}

ProbeableModel::ProbeableItem::~ProbeableItem()
{
    qDeleteAll(children_);
}

void ProbeableModel::ProbeableItem::describe(QString& description, QString& text, QString const& failure) const
{
    QStringList failures;
    try {
        text = probeable_.description();
    } catch (CancelledException const&) {
        throw;
    } catch (...) {
        text = text_;
        failures.append(failure_text(std::current_exception(), probeable_.session().get()));
    }
    if (!failure.isEmpty())
        failures.append(failure);
    QString shown = text;
    if (shown.size() > long_description)
        shown.remove(QLatin1Char(' '));
    QString messages;
    Probeable::Errors const& errors = probeable_.errors();
    for (QString const& error : errors.first + failures)
        messages += QStringLiteral("<div class='error'>%1</div>").arg(error.toHtmlEscaped());
    for (QString const& warning : errors.second)
        messages += QStringLiteral("<div class='warning'>%1</div>").arg(warning.toHtmlEscaped());
    if (!event_.isEmpty())
        description = QStringLiteral("<span class='event'>%1</span>: <span class='machine'>%2</span>\n%3")
                          .arg(event_.toHtmlEscaped(), shown.toHtmlEscaped(), messages);
    else
        description = QStringLiteral("<span class='machine'>%1</span>\n%2").arg(shown.toHtmlEscaped(), messages);
}

void ProbeableModel::ProbeableItem::begin_background_divide()
{
    dividing_ = true;
}

void ProbeableModel::ProbeableItem::commit_background_load(bool failed)
{
    dividing_ = false;
    if (failed) {
        loaded_ = false;
        return;
    }
    loaded_ = true;
    description_ = std::move(loaded_description_);
    text_ = std::move(loaded_text_);
    loaded_description_.clear();
    loaded_text_.clear();
}

int ProbeableModel::ProbeableItem::background_load_children()
{
    std::vector<std::unique_ptr<ProbeableItem>> children;
    QString failure;
    try {
        Probeable::Transitions const& transitions = probeable_.transitions();
        for (auto const& transition : transitions) {
            auto child = std::make_unique<ProbeableItem>(model_, *transition.second, &transition.first, 0, this);
            child->describe(child->description_, child->text_);
            children.push_back(std::move(child));
        }
    } catch (CancelledException const&) {
        throw;
    } catch (...) {
        // The row stays readable and says why it has no children; expanding it again would fail again.
        children.clear();
        failure = failure_text(std::current_exception(), probeable_.session().get());
    }
    // The messages found while loading show from now on.
    describe(loaded_description_, loaded_text_, failure);
    std::stable_sort(children.begin(), children.end(),
                     [](auto const& a, auto const& b) { return a->event_ < b->event_; });
    qDeleteAll(children_);
    children_.clear();
    for (auto& child : children) {
        child->index_in_parent_ = children_.size();
        children_.append(child.release());
    }
    return children_.size();
}

void ProbeableModel::ProbeableItem::background_index()
{
    try {
        for (ProbeableItem* child : children_) {
            // Hashing may expand a lazy process: done before the lock is taken.
            child->probeable_.hash_code();
            model_->add_to_table(child);
        }
    } catch (CancelledException const&) {}
    model_->post_index_task_ended();
}

ProbeableModel::ProbeableModel(std::unique_ptr<Probeable>& probeable, SessionActionTracker& tracker, QObject* parent)
    : QAbstractItemModel(parent), root_probeable_(std::make_unique<SingletonProber>(probeable.release())),
      root_item_(std::make_unique<ProbeableItem>(this, *root_probeable_, nullptr, -1, nullptr)), tracker_(tracker)
{
    qRegisterMetaType<ProbeableItem*>("ProbeableItem*");
    root_probeable_->set_canceller(&canceller_);
}

ProbeableModel::~ProbeableModel()
{
    // The items refer to the probeables: they go first.
    root_item_.reset();
    root_probeable_.reset();
}

void ProbeableModel::initialise()
{
    ++dividing_;
    tracker_.register_action(canceller_, true);
    Q_EMIT operation_started();
    root_item_->begin_background_divide();
    QtConcurrent::run([this] { background_initialise(); });
}

bool ProbeableModel::during_operation() const
{
    return dividing_ > 0 || index_tasks_ > 0;
}

ProbeableModel::ProbeableItem* ProbeableModel::item_at_index(QModelIndex const& index) const
{
    if (index.isValid())
        return static_cast<ProbeableItem*>(index.internalPointer());
    return root_item_.get();
}

Probeable* ProbeableModel::probeable_at_index(QModelIndex const& index) const
{
    return &item_at_index(index)->probeable();
}

QModelIndex ProbeableModel::rootIndex() const
{
    return index(0, 0);
}

QStringList ProbeableModel::trace_to(QModelIndex const& index) const
{
    QStringList trace;
    for (ProbeableItem const* item = item_at_index(index); item != nullptr; item = item->parent())
        if (!item->event().isEmpty())
            trace.prepend(item->event());
    return trace;
}

QList<QModelIndex> ProbeableModel::equivalent_indicies(QModelIndex const& index) const
{
    QList<QModelIndex> indices;
    std::lock_guard<std::mutex> const lock(mutex_);
    QPointer<Probeable> const key(probeable_at_index(index));
    // Hashing and comparing may expand lazy processes on this thread: a
    // cancellation ends the lookup with what it found so far.
    try {
        for (auto it = table_.find(key); it != table_.end() && it.key() == key; ++it)
            indices.append(index_of(it.value()));
    } catch (CancelledException const&) {}
    return indices;
}

void ProbeableModel::redraw_indicies(QList<QModelIndex> const& indices)
{
    for (QModelIndex const& index : indices)
        if (index.isValid())
            Q_EMIT dataChanged(index, index);
}

QModelIndex ProbeableModel::index(int row, int column, QModelIndex const& parent) const
{
    if (!hasIndex(row, column, parent))
        return QModelIndex();
    ProbeableItem* const item = item_at_index(parent);
    if (row >= item->child_count())
        return QModelIndex();
    return createIndex(row, column, item->child_at(row));
}

QModelIndex ProbeableModel::parent(QModelIndex const& index) const
{
    if (!index.isValid())
        return QModelIndex();
    ProbeableItem* const parent = item_at_index(index)->parent();
    if (parent == nullptr || parent == root_item_.get())
        return QModelIndex();
    return createIndex(parent->index_in_parent(), 0, parent);
}

int ProbeableModel::rowCount(QModelIndex const& parent) const
{
    if (parent.column() > 0)
        return 0;
    ProbeableItem* const item = item_at_index(parent);
    return item->children_loaded() ? item->child_count() : 0;
}

int ProbeableModel::columnCount(QModelIndex const& parent) const
{
    return parent.column() <= 0 ? 1 : 0;
}

bool ProbeableModel::hasChildren(QModelIndex const& parent) const
{
    ProbeableItem* const item = item_at_index(parent);
    return item->children_loaded() ? item->child_count() > 0 : true;
}

bool ProbeableModel::canFetchMore(QModelIndex const& parent) const
{
    return !item_at_index(parent)->children_loaded();
}

void ProbeableModel::fetchMore(QModelIndex const& parent)
{
    ProbeableItem* const item = item_at_index(parent);
    // Loading again would free rows that the views show: a loaded row has nothing more to fetch. A row
    // that divides already is finished by the running divide, whose cancellation must stand (a window
    // that closes waits for it).
    if (item->children_loaded() || item->is_dividing())
        return;
    // Every expansion polls the one canceller that the probeables share: it starts afresh only when
    // nothing runs, so that a cancelled expansion (or a closing window's) stays cancelled. An expansion
    // asked for meanwhile is cancelled at once and leaves the row as it was. None starts once the
    // session shuts down.
    if (!during_operation())
        canceller_.reset();
    if (!tracker_.register_action(canceller_, true))
        return;
    Q_EMIT operation_started();
    ++dividing_;
    item->begin_background_divide();
    QtConcurrent::run([this, item] { background_divide(item); });
}

Qt::ItemFlags ProbeableModel::flags(QModelIndex const& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    return Qt::ItemIsSelectable | Qt::ItemIsEnabled;
}

QVariant ProbeableModel::data(QModelIndex const& index, int role) const
{
    if (!index.isValid() || (role != Qt::DisplayRole && role != Qt::ToolTipRole))
        return QVariant();
    // Made on the worker that loaded the row: printing a state may expand lazy processes.
    return QVariant(item_at_index(index)->description());
}

void ProbeableModel::background_divide_done(ProbeableItem* item_to_divide, int created_row_count)
{
    QModelIndex const index = index_of(item_to_divide);
    if (created_row_count == -1) {
        item_to_divide->commit_background_load(true);
    } else {
        beginInsertRows(index, 0, created_row_count - 1);
        item_to_divide->commit_background_load(false);
        endInsertRows();
    }
    // The index task counts before anyone hears of the end of the divide, so
    // that a receiver that closes the window still sees an operation running.
    ++index_tasks_;
    --dividing_;
    // Another divide may still run on the same canceller.
    if (dividing_ == 0)
        tracker_.unregister_action(canceller_);
    Q_EMIT operation_finished(index);
    // The invisible root has no row to redraw.
    if (index.isValid())
        Q_EMIT dataChanged(index, index);
    if (created_row_count == -1)
        // Nothing was loaded, so nothing to index; the children stay untouched for the next divide.
        post_index_task_ended();
    else
        QtConcurrent::run([item_to_divide] { item_to_divide->background_index(); });
}

void ProbeableModel::background_initialise()
{
    try {
        add_to_table(root_item_.get());
    } catch (CancelledException const&) {
        post_divide_done(root_item_.get(), -1);
        return;
    }
    background_divide(root_item_.get());
}

void ProbeableModel::background_divide(ProbeableItem* item)
{
    int count = -1;
    try {
        count = item->background_load_children();
    } catch (CancelledException const&) {
        count = -1;
    }
    post_divide_done(item, count);
}

void ProbeableModel::post_divide_done(ProbeableItem* item, int count)
{
    QMetaObject::invokeMethod(
        this, [this, item, count] { background_divide_done(item, count); }, Qt::QueuedConnection);
}

QModelIndex ProbeableModel::index_of(ProbeableItem* item) const
{
    if (item == root_item_.get())
        return QModelIndex();
    return createIndex(item->index_in_parent(), 0, item);
}

void ProbeableModel::add_to_table(ProbeableItem* item)
{
    std::lock_guard<std::mutex> const lock(mutex_);
    table_.insert(QPointer<Probeable>(&item->probeable()), item);
}

void ProbeableModel::post_index_task_ended()
{
    QMetaObject::invokeMethod(this, "index_task_ended", Qt::QueuedConnection);
}

void ProbeableModel::index_task_ended()
{
    if (--index_tasks_ == 0 && dividing_ == 0)
        Q_EMIT all_operations_finished();
}

} // namespace Corvane::GUI
