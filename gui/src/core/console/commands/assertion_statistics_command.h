#pragma once

// The command "statistics": the state and the figures of a check.

#include <QSharedPointer>
#include <QStringList>

#include "core/console/command.h"
#include "refinement/progress.h"
#include "storage/caching_storage_manager.h"

namespace Corvane::GUI {

class AssertionStatisticsCommand : public Command {
public:
    static AssertionStatisticsCommand* instance();

    AutoCompleter* autocompleter() const override;
    void execute(InteractiveConsole& console, QString const& argument, Canceller* canceller) const override;
    QString const& detailed_description() const override;
    QString const& short_description() const override;
};

class InteractiveAssertion;

// Appends the lines of a breadth-first progress record (states, transitions,
// total storage) to the statistics of one assertion, and gathers the record's
// storage figures. Lives on the stack of one statistics command, for one visit.
class AssertionStatisticsPrinter : public Progress::Visitor {
public:
    AssertionStatisticsPrinter(QStringList& output, QSharedPointer<InteractiveAssertion> const& assertion);
    ~AssertionStatisticsPrinter() override;

    void visit_progress(BFSProgress const& progress) override;
    // Other records add nothing.
    void visit_progress(Progress const& progress) override;

    CachingStorageManager::Statistics const& storage() const { return storage_; }

private:
    QStringList& output_;
    QSharedPointer<InteractiveAssertion> const& assertion_;
    CachingStorageManager::Statistics storage_;
};

} // namespace Corvane::GUI
