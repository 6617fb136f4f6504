// The probeable model over hand-drawn state spaces, under Qt's model tester where the test lets the
// tester fetch: rows, descriptions, fetching on request, cancellation, equivalent rows and the end of
// operations.
#include <functional>
#include <memory>
#include <set>
#include <vector>

#include <QAbstractItemModelTester>
#include <QCoreApplication>
#include <QSignalSpy>
#include <QThreadPool>

#include <gtest/gtest.h>

#include "core/session_action_tracker.h"
#include "event_loop.h"
#include "gui/probe/probeable_model.h"
#include "probe_fixture.h"
#include "runtime/cancellation.h"

namespace Corvane::GUI::Testing {
namespace {

QStringList tester_failures;

// Keeps the model tester's complaints (reported as warnings) for the running test.
void record_tester_failures(QtMsgType type, QMessageLogContext const&, QString const& message)
{
    if (type != QtDebugMsg && message.contains(QLatin1String("FAIL!")))
        tester_failures.append(message);
}

class ProbeableModelTest : public ::testing::Test {
protected:
    ProbeableModelTest() : previous_handler_(qInstallMessageHandler(record_tester_failures))
    {
        tester_failures.clear();
    }

    ~ProbeableModelTest() override
    {
        if (model_) {
            model_->canceller().cancel();
            graph_->wake();
            EXPECT_TRUE(settle());
            tester_.reset();
            model_.reset();
        }
        qInstallMessageHandler(previous_handler_);
        EXPECT_TRUE(tester_failures.isEmpty()) << tester_failures.join('\n').toStdString();
    }

    // A model over the graph's state 0, initialised; with the tester, which fetches every row it sees.
    void make(bool with_tester, bool same_hash = false)
    {
        std::unique_ptr<Probeable> probeable = std::make_unique<GraphProber>(graph_, 0, nullptr, same_hash);
        model_ = std::make_unique<ProbeableModel>(probeable, tracker_, nullptr);
        QObject::connect(model_.get(), &ProbeableModel::all_operations_finished, [this] {
            ++all_finished_;
            finished_while_dividing_ = finished_while_dividing_ || model_->during_operation();
        });
        QObject::connect(model_.get(), &ProbeableModel::operation_finished, [this](QModelIndex const&) {
            running_at_operation_end_.push_back(model_->during_operation());
        });
        model_->initialise();
        if (with_tester)
            tester_ = std::make_unique<QAbstractItemModelTester>(
                model_.get(), QAbstractItemModelTester::FailureReportingMode::Warning);
    }

    // A model over state 0, whose rows a and b lead to states 1 and 2, each of which leads to state 3 by
    // c; the top row (`top`) fetched.
    void make_two_ways_to_one_state(QModelIndex& top)
    {
        graph_->edges[0] = {{"a", 1}, {"b", 2}};
        graph_->edges[1] = {{"c", 3}};
        graph_->edges[2] = {{"c", 3}};
        make(false);
        ASSERT_TRUE(settle());
        top = model_->rootIndex();
        fetch(top);
    }

    // Handles events until the model has no operation running.
    bool settle()
    {
        return handle_events_until([&] { return !model_->during_operation(); });
    }

    // Fetches the row's children and waits for the operation to end.
    void fetch(QModelIndex const& index)
    {
        ASSERT_TRUE(model_->canFetchMore(index));
        model_->fetchMore(index);
        ASSERT_TRUE(settle());
    }

    // The rows under the parent, by their display texts.
    QStringList texts(QModelIndex const& parent) const
    {
        QStringList rows;
        for (int row = 0; row < model_->rowCount(parent); ++row)
            rows.append(model_->data(model_->index(row, 0, parent)).toString());
        return rows;
    }

    // The row under the parent whose probeable is the state.
    QModelIndex row_of(QModelIndex const& parent, int state) const
    {
        for (int row = 0; row < model_->rowCount(parent); ++row) {
            QModelIndex const index = model_->index(row, 0, parent);
            if (static_cast<GraphProber*>(model_->probeable_at_index(index))->state() == state)
                return index;
        }
        return {};
    }

    static QString row_text(QString const& event, QString const& text, QString const& messages = {})
    {
        if (event.isEmpty())
            return QStringLiteral("<span class='machine'>%1</span>\n%2").arg(text, messages);
        return QStringLiteral("<span class='event'>%1</span>: <span class='machine'>%2</span>\n%3")
            .arg(event, text, messages);
    }

    QtMessageHandler previous_handler_;
    SessionActionTracker tracker_;
    std::shared_ptr<ProbeGraph> graph_ = std::make_shared<ProbeGraph>();
    std::unique_ptr<ProbeableModel> model_;
    std::unique_ptr<QAbstractItemModelTester> tester_;
    int all_finished_ = 0;
    bool finished_while_dividing_ = false;
    std::vector<bool> running_at_operation_end_;
};

TEST_F(ProbeableModelTest, RowsAreSortedByEventAndDescribedAsHTML)
{
    graph_->edges[0] = {{"c", 1}, {"a", 2}, {"b<&>", 3}, {"B", 4}};
    graph_->texts[2] = "x < y";
    make(true);
    ASSERT_TRUE(settle());
    QModelIndex const top = model_->rootIndex();
    ASSERT_TRUE(top.isValid());
    EXPECT_EQ(model_->rowCount(), 1);
    // The top row has no event part.
    EXPECT_EQ(model_->data(top).toString(), row_text({}, "S0"));
    EXPECT_EQ(model_->data(top, Qt::ToolTipRole).toString(), row_text({}, "S0"));
    EXPECT_FALSE(model_->data(top, Qt::EditRole).isValid());
    EXPECT_EQ(texts(top), (QStringList{row_text("B", "S4"), row_text("a", "x &lt; y"), row_text("b&lt;&amp;&gt;", "S3"),
                                       row_text("c", "S1")}));
    EXPECT_EQ(model_->trace_to(top), QStringList{});
    EXPECT_EQ(model_->trace_to(row_of(top, 3)), QStringList{"b<&>"});
    EXPECT_EQ(model_->flags(top), Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    EXPECT_EQ(model_->flags({}), Qt::NoItemFlags);
}

TEST_F(ProbeableModelTest, ChildrenAreComputedOnlyWhenFetched)
{
    graph_->edges[0] = {{"a", 1}};
    graph_->edges[1] = {{"b", 2}};
    make(false);
    ASSERT_TRUE(settle());
    QModelIndex const top = model_->rootIndex();
    EXPECT_EQ(graph_->computations(), 0);
    EXPECT_TRUE(model_->hasChildren(top));
    EXPECT_TRUE(model_->canFetchMore(top));
    EXPECT_EQ(model_->rowCount(top), 0);

    fetch(top);
    EXPECT_EQ(graph_->computations(), 1);
    QModelIndex const one = model_->index(0, 0, top);
    EXPECT_EQ(model_->rowCount(top), 1);
    EXPECT_TRUE(model_->canFetchMore(one));
    EXPECT_EQ(model_->trace_to(one), QStringList{"a"});

    // State 2 has no transitions: once fetched it is a loaded row without children and without expander.
    fetch(one);
    QModelIndex const two = model_->index(0, 0, one);
    fetch(two);
    EXPECT_EQ(graph_->computations(), 3);
    EXPECT_FALSE(model_->hasChildren(two));
    EXPECT_FALSE(model_->canFetchMore(two));
    EXPECT_EQ(model_->rowCount(two), 0);
    EXPECT_EQ(model_->trace_to(two), (QStringList{"a", "b"}));
}

TEST_F(ProbeableModelTest, AFetchCancelledBeforeTheTransitionsAreKnownCanBeRepeated)
{
    graph_->edges[0] = {{"a", 1}};
    graph_->edges[1] = {{"b", 2}, {"c", 3}};
    make(false);
    ASSERT_TRUE(settle());
    QModelIndex const top = model_->rootIndex();
    fetch(top);
    QModelIndex const one = model_->index(0, 0, top);

    graph_->hold(1);
    QSignalSpy finished(model_.get(), &ProbeableModel::operation_finished);
    model_->fetchMore(one);
    graph_->wait_for_waiting(1);
    model_->canceller().cancel();
    graph_->wake();
    ASSERT_TRUE(settle());
    ASSERT_EQ(finished.size(), 1);
    EXPECT_EQ(finished[0][0].value<QModelIndex>(), one);
    EXPECT_EQ(model_->data(one).toString(), row_text("a", "S1"));
    EXPECT_EQ(model_->rowCount(one), 0);
    EXPECT_TRUE(model_->hasChildren(one));
    EXPECT_TRUE(model_->canFetchMore(one));

    graph_->release(1);
    model_->fetchMore(one);
    EXPECT_FALSE(model_->canceller().cancelled());
    ASSERT_TRUE(settle());
    EXPECT_EQ(texts(one), (QStringList{row_text("b", "S2"), row_text("c", "S3")}));
}

// The rows share one canceller: expanding another row while a cancelled expansion still runs leaves it
// cancelled (it used to start the canceller afresh, and the cancelled expansion ran on). Once nothing
// runs, the next expansion starts afresh.
TEST_F(ProbeableModelTest, ACancelledExpansionStaysCancelledWhenAnotherRowIsExpanded)
{
    QModelIndex top;
    ASSERT_NO_FATAL_FAILURE(make_two_ways_to_one_state(top));
    QModelIndex const one = row_of(top, 1);
    QModelIndex const two = row_of(top, 2);

    graph_->hold(1);
    model_->fetchMore(one);
    graph_->wait_for_waiting(1);
    model_->canceller().cancel();
    model_->fetchMore(two);
    EXPECT_TRUE(model_->canceller().cancelled());
    graph_->wake();
    ASSERT_TRUE(settle());
    EXPECT_EQ(model_->rowCount(one), 0);
    EXPECT_TRUE(model_->canFetchMore(one));

    graph_->release(1);
    fetch(one);
    EXPECT_FALSE(model_->canceller().cancelled());
    EXPECT_EQ(texts(one), QStringList{row_text("c", "S3")});
}

TEST_F(ProbeableModelTest, RowsOfOneStateAreEquivalent)
{
    // Two paths to state 3, and a loop from state 4 back to the top state.
    graph_->edges[0] = {{"a", 1}, {"b", 2}, {"d", 4}};
    graph_->edges[1] = {{"c", 3}};
    graph_->edges[2] = {{"c", 3}};
    graph_->edges[4] = {{"e", 0}};
    for (bool same_hash : {false, true}) {
        SCOPED_TRACE(same_hash ? "every hash code equal" : "a hash code per state");
        make(true, same_hash);
        ASSERT_TRUE(settle());
        QModelIndex const top = model_->rootIndex();
        QModelIndex const one = row_of(top, 1);
        QModelIndex const two = row_of(top, 2);
        QModelIndex const four = row_of(top, 4);
        QModelIndex const three_by_a = row_of(one, 3);
        QModelIndex const three_by_b = row_of(two, 3);
        QModelIndex const top_again = row_of(four, 0);
        ASSERT_TRUE(three_by_a.isValid() && three_by_b.isValid() && top_again.isValid());
        // The tester fetches every row down to its depth limit, so the loop repeats the states below it.
        auto const states_of = [&](QList<QModelIndex> const& indices) {
            std::set<int> states;
            for (QModelIndex const& index : indices)
                if (index.isValid())
                    states.insert(static_cast<GraphProber*>(model_->probeable_at_index(index))->state());
            return states;
        };
        for (QModelIndex const& three : {three_by_a, three_by_b}) {
            QList<QModelIndex> const equivalents = model_->equivalent_indicies(three);
            EXPECT_TRUE(equivalents.contains(three_by_a));
            EXPECT_TRUE(equivalents.contains(three_by_b));
            EXPECT_EQ(states_of(equivalents), std::set<int>{3});
        }
        // The invisible root stands for the top state too.
        QList<QModelIndex> const tops = model_->equivalent_indicies(top);
        EXPECT_TRUE(tops.contains(top));
        EXPECT_TRUE(tops.contains(top_again));
        EXPECT_TRUE(tops.contains(QModelIndex()));
        EXPECT_TRUE(model_->equivalent_indicies(one).contains(one));
        EXPECT_EQ(states_of(model_->equivalent_indicies(one)), std::set<int>{1});
        EXPECT_EQ(states_of(tops), std::set<int>{0});

        model_->canceller().cancel();
        ASSERT_TRUE(settle());
        tester_.reset();
        model_.reset();
    }
}

TEST_F(ProbeableModelTest, LongDescriptionsLoseTheirSpaces)
{
    QString const hundred = QString(49, 'x') + ' ' + QString(50, 'y');
    QString const longer = hundred + ' ';
    ASSERT_EQ(hundred.size(), 100);
    graph_->edges[0] = {{"a", 1}, {"b", 2}};
    graph_->texts[1] = hundred;
    graph_->texts[2] = longer;
    make(true);
    ASSERT_TRUE(settle());
    QModelIndex const top = model_->rootIndex();
    EXPECT_EQ(model_->data(row_of(top, 1)).toString(), row_text("a", hundred));
    EXPECT_EQ(model_->data(row_of(top, 2)).toString(), row_text("b", QString(longer).remove(' ')));
}

TEST_F(ProbeableModelTest, ErrorsFoundWhileLoadingShowAfterTheText)
{
    graph_->edges[0] = {{"a", 1}};
    graph_->errors[1] = QStringList{"bad <thing>", "worse"};
    make(false);
    ASSERT_TRUE(settle());
    QModelIndex const top = model_->rootIndex();
    fetch(top);
    QModelIndex const one = model_->index(0, 0, top);
    EXPECT_EQ(model_->data(one).toString(), row_text("a", "S1"));
    QSignalSpy changed(model_.get(), &ProbeableModel::dataChanged);
    fetch(one);
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>(), one);
    EXPECT_EQ(model_->data(one).toString(),
              row_text("a", "S1", "<div class='error'>bad &lt;thing&gt;</div><div class='error'>worse</div>"));
}

// Describing a state may expand lazy processes: the texts are made on the workers, and reading them
// asks the states for nothing, also once the model is cancelled and describing would throw.
TEST_F(ProbeableModelTest, RowTextsAreMadeOnTheWorkersAndOnlyReadAfterwards)
{
    graph_->edges[0] = {{"a", 1}, {"b", 2}};
    graph_->edges[1] = {{"c", 3}};
    graph_->errors[1] = QStringList{"bad"};
    graph_->strict = true;
    make(false);
    ASSERT_TRUE(settle());
    QModelIndex const top = model_->rootIndex();
    fetch(top);
    QModelIndex const one = row_of(top, 1);
    fetch(one);
    EXPECT_EQ(graph_->descriptions_on_gui_thread(), 0);

    QStringList const expected{row_text({}, "S0"), row_text("a", "S1", "<div class='error'>bad</div>"),
                               row_text("b", "S2"), row_text("c", "S3")};
    auto const all_texts = [&] { return QStringList{model_->data(top).toString()} + texts(top) + texts(one); };
    int const described = graph_->descriptions();
    EXPECT_EQ(all_texts(), expected);
    model_->canceller().cancel();
    EXPECT_EQ(all_texts(), expected);
    EXPECT_EQ(model_->data(one, Qt::ToolTipRole).toString(), expected[1]);
    EXPECT_EQ(graph_->descriptions(), described);
}

// An expansion whose description or transitions fail ends like any other; the row says what failed, once,
// and every row stays readable.
TEST_F(ProbeableModelTest, AFailedExpansionShowsItsErrorOnceInARowThatStaysReadable)
{
    auto const error = [](char const* text) { return QStringLiteral("<div class='error'>%1</div>").arg(text); };
    struct Case {
        char const* name;
        std::function<void(ProbeGraph&)> prepare;
        QString one;
        QStringList children;
    };
    Case const cases[] = {
        {"a successor cannot be printed",
         [](ProbeGraph& graph) { graph.descriptions_until_failure[2] = 0; },
         row_text("a", "S1"),
         {row_text("b", "", error("S2 cannot be printed")), row_text("c", "S3")}},
        {"the expanded state cannot be printed again",
         [](ProbeGraph& graph) { graph.descriptions_until_failure[1] = 1; },
         row_text("a", "S1", error("S1 cannot be printed")),
         {row_text("b", "S2"), row_text("c", "S3")}},
        {"the expanded state's transitions fail",
         [](ProbeGraph& graph) { graph.failing_transitions.insert(1); },
         row_text("a", "S1", error("S1 has no successors")),
         {}},
    };
    for (Case const& c : cases) {
        SCOPED_TRACE(c.name);
        graph_ = std::make_shared<ProbeGraph>();
        graph_->edges[0] = {{"a", 1}};
        graph_->edges[1] = {{"b", 2}, {"c", 3}};
        c.prepare(*graph_);
        make(false);
        ASSERT_TRUE(settle());
        QModelIndex const top = model_->rootIndex();
        fetch(top);
        QModelIndex const one = model_->index(0, 0, top);
        int const finished = all_finished_;
        fetch(one);
        EXPECT_EQ(all_finished_, finished + 1);
        for (int reading = 0; reading < 2; ++reading) {
            EXPECT_EQ(model_->data(one).toString(), c.one);
            EXPECT_EQ(texts(one), c.children);
        }
        // Loaded: the row is not expanded again, which would fail again.
        EXPECT_FALSE(model_->canFetchMore(one));
        EXPECT_EQ(model_->hasChildren(one), !c.children.isEmpty());
        EXPECT_EQ(graph_->descriptions_on_gui_thread(), 0);
        model_.reset();
    }
}

TEST_F(ProbeableModelTest, AllOperationsFinishOnlyWhenNoFetchDividesAndNoIndexTaskRuns)
{
    QModelIndex top;
    ASSERT_NO_FATAL_FAILURE(make_two_ways_to_one_state(top));
    int const before = all_finished_;
    EXPECT_GE(before, 1);

    // State 1 divides for as long as it is held; state 2 divides and is indexed meanwhile.
    graph_->hold(1);
    model_->fetchMore(row_of(top, 1));
    graph_->wait_for_waiting(1);
    QModelIndex const two = row_of(top, 2);
    model_->fetchMore(two);
    ASSERT_TRUE(handle_events_until(
        [&] { return model_->rowCount(two) == 1 && QThreadPool::globalInstance()->activeThreadCount() == 1; }));
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(all_finished_, before);
    EXPECT_TRUE(model_->during_operation());

    graph_->release(1);
    ASSERT_TRUE(settle());
    QCoreApplication::sendPostedEvents();
    EXPECT_EQ(all_finished_, before + 1);
    EXPECT_FALSE(finished_while_dividing_);
    // Each operation's end is announced while its index task still counts as running.
    EXPECT_EQ(running_at_operation_end_, std::vector<bool>(running_at_operation_end_.size(), true));
}

// The console evaluates the probed expression with its command's canceller; the model's own replaces it.
TEST(ProbeableModelOverAProcess, TheCommandsCancellerIsNotObservedOnceTheModelHasTheProbe)
{
    SessionActionTracker tracker;
    Canceller command;
    std::unique_ptr<Probeable> probeable = process_prober("R", &command);
    ProbeableModel model(probeable, tracker, nullptr);
    command.cancel();
    model.initialise();
    ASSERT_TRUE(handle_events_until([&] { return !model.during_operation(); }));
    QModelIndex const top = model.rootIndex();
    model.fetchMore(top);
    ASSERT_TRUE(handle_events_until([&] { return !model.during_operation(); }));
    EXPECT_EQ(model.rowCount(top), 2);
    EXPECT_EQ(model.trace_to(model.index(1, 0, top)), QStringList{"b"});
}

} // namespace
} // namespace Corvane::GUI::Testing
