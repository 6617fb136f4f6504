#pragma once

// The information window of one assertion: its status, compilation time and
// error, bytes per state, the progress of its breadth-first search (states,
// transitions, plies, rates), its storage, graphs of its rate and of its
// compressed memory, and buttons that open the viewers of its machine. Also
// the two data sources of the graphs.

#include <cstdint>
#include <utility>

#include <QSharedPointer>
#include <QString>
#include <QTime>
#include <QTimer>
#include <QWidget>

#include <boost/intrusive_ptr.hpp>

#include "gui/widgets/simple_line_graph_data_source.h"
#include "refinement/progress.h"
#include "storage/caching_storage_manager.h"
#include "ui_assertion_info_widget.h"

namespace Corvane {
class Assertion;
class Machine;
} // namespace Corvane

namespace Corvane::GUI {

class InteractiveAssertion;
class SessionActionTracker;

// The checking rate of each sample: states gained over the milliseconds since
// the previous sample (or the start of the check), in whole thousands of states
// per second. GUI thread only; the assertion outlives the source.
class AssertionRateDataSource : public SimpleLineGraphDiscreteDataSource {
    Q_OBJECT

public:
    explicit AssertionRateDataSource(InteractiveAssertion const& assertion);

    quint32 points() const override;
    QPointF point(unsigned index) const override;
    QString format_y_value(double y) const override;

private Q_SLOTS:
    void new_sample_taken(std::pair<QTime, const Progress*> sample);

private:
    InteractiveAssertion const& assertion_;
};

// The bytes in the final stores at each sample. GUI thread only.
class MemoryUsageDataSource : public SimpleLineGraphDiscreteDataSource {
    Q_OBJECT

public:
    explicit MemoryUsageDataSource(InteractiveAssertion const& assertion);

    quint32 points() const override;
    QPointF point(unsigned index) const override;
    QString format_y_value(double y) const override;

private Q_SLOTS:
    void new_sample_taken(std::pair<QTime, const Progress*> sample);

private:
    InteractiveAssertion const& assertion_;
};

// A tool window without parent that deletes itself when closed (also when
// the tracker asks for shut-down). GUI thread only; it shares the assertion
// with the session and follows its signals, and refreshes every second while
// the assertion compiles or checks.
class AssertionInfoWidget : public QWidget, private Ui::AssertionInfoWidget, private Progress::Visitor {
    Q_OBJECT

public:
    AssertionInfoWidget(QSharedPointer<InteractiveAssertion> const& assertion, SessionActionTracker& tracker,
                        QWidget* parent);
    ~AssertionInfoWidget() override;

    // "<name>: <cache> cache, [<ultimate> compressed, ]<compressed> raw[ (<ratio>)], <blocks> blocks".
    QString store_string(QString const& name, CachingStorageManager::Statistics const& statistics,
                         bool with_compression) const;

private Q_SLOTS:
    // Brings the window up to date for the status and, while checking or after,
    // for the sample's progress.
    void new_sample_taken(std::pair<QTime, const Progress*> sample);
    // Keeps the ply list at its end unless the user scrolled away from it.
    void set_scroll_max();
    // new_sample_taken with the last sample, or with none.
    void update_display();
    void show_machine_structure();
    void show_communication_graph();

private:
    // Fills and shows the search's widgets.
    void visit_progress(BFSProgress const& progress) override;
    void visit_progress(Progress const& progress) override;

    // A child named "refresh_timer", so that tests find it.
    QTimer refresh_timer;
    QSharedPointer<InteractiveAssertion> assertion;
    int previous_scroll_maximum;
    double compression_ratio;
    SessionActionTracker& tracker;
};

// The machine that an engine assertion checks, or null.
boost::intrusive_ptr<Machine> extract_machine(boost::intrusive_ptr<Assertion> const& assertion);

} // namespace Corvane::GUI
