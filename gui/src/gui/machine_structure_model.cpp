/*
 * Builds the tree of rows for a compiled machine by walking its component machines recursively.
 * create_machine_structure_model starts at the top machine and appends what
 * create_item_for_machine returns. That function picks a name through the session, asks
 * describe_machine for the sizes, writes both into an HTML cell and hangs the components' items
 * below. The result is a list because a hidden machine hands up its components' items in place of
 * its own. On the top row, the state ratios of the compressions below are multiplied into one
 * figure.
 */
#include "gui/machine_structure_model.h"

#include <QStandardItem>
#include <QStandardItemModel>
#include <QVariant>

#include "core/pretty_print.h"
#include "lts/high_level_machine.h"
#include "lts/machine.h"
#include "lts/operators/wrapped_machine.h"
#include "lts/tabular_enumerated_machine.h"
#include "sessions/session.h"

namespace Corvane::GUI {

namespace {

using MachinePtr = boost::intrusive_ptr<Machine>;

// The result of a compression over the machine it was made from, when the result is an explicit machine;
// null otherwise.
TabularEnumeratedMachine* tabular_result(Machine& machine)
{
    // The cast comes first because a plain explicit machine also has a tabular view, but it is no
    // compression and must not count as one.
    return dynamic_cast<WrappedMachine*>(&machine) != nullptr ? machine.view_as_tabular_enumerated_machine() : nullptr;
}

// The share of states a compression kept; 1 when the machine it was made from counted no states.
double state_ratio(WrappedMachine const& wrapped, TabularEnumeratedMachine const& result)
{
    // Guards the division below. A compression from 1000 states to 250 gives 250 / 1000 = 0.25.
    if (wrapped.old_machine_state_count() == 0)
        return 1.0;
    return static_cast<double>(result.state_count()) / static_cast<double>(wrapped.old_machine_state_count());
}

// The combined compression figure of the machine and everything below it: the product of the state
// ratios of every compression in the hierarchy.
double combined_reduction_fraction_of_machine(MachinePtr const& machine)
{
    // A machine that is no compression, or whose result is not explicit, keeps the neutral factor
    // 1.
    double fraction = 1.0;
    if (TabularEnumeratedMachine* result = tabular_result(*machine))
        fraction = state_ratio(static_cast<WrappedMachine const&>(*machine), *result);
    // A compression from 100 states to 50 above a component compressed from 10 to 4 gives 0.5 *
    // 0.4 = 0.2. A component reached by two paths is multiplied in twice.
    for (MachinePtr const& component : machine->component_machines())
        fraction *= combined_reduction_fraction_of_machine(component);
    return fraction;
}

// Returns plain text, which the caller escapes for HTML, or an empty string when there is nothing
// to report; the row then shows the name alone.
QString describe_machine(Machine& machine)
{
    // Compressions are tested before the tabular view at the end, since a compressed machine can
    // offer that view too and would otherwise be described as a plain low-level machine.
    if (auto* wrapped = dynamic_cast<WrappedMachine*>(&machine)) {
        TabularEnumeratedMachine* result = machine.view_as_tabular_enumerated_machine();
        if (result == nullptr)
            return QString();
        QString description = QStringLiteral("Compressed to %1 states and %2 transitions from %3 states and %4 "
                                             "transitions")
                                  .arg(result->state_count())
                                  .arg(static_cast<qulonglong>(result->transition_count()))
                                  .arg(wrapped->old_machine_state_count())
                                  .arg(wrapped->old_machine_transition_count());
        double const ratio = state_ratio(*wrapped, *result);
        // An unchanged state count adds no remark. In this separate string %5 is the lowest place
        // marker, so the single arg fills it and the second percent sign stays: a ratio of 0.25
        // reads "reduced to 25.00% of old machine".
        if (ratio != 1.0)
            description += QStringLiteral(" (reduced to %5% of old machine)").arg(ratio * 100.0, 0, 'f', 2);
        return description;
    }
    if (HighLevelMachine* high_level = machine.view_as_high_level_machine()) {
        auto const& formats = high_level->compiled_formats();
        if (formats.empty())
            return QStringLiteral("Uncompiled high-level machine");
        // Rules are summed over the formats, so two formats with 3 and 4 rules give 7.
        qulonglong rules = 0;
        for (HighLevelMachine::Format const& format : formats)
            rules += format.rules.size();
        return QStringLiteral("High-level machine with %1 formats, %2 rules, and %3 leaf machines")
            .arg(static_cast<qulonglong>(formats.size()))
            .arg(rules)
            .arg(static_cast<qulonglong>(high_level->leaf_components().size()));
    }
    if (TabularEnumeratedMachine* tabular = machine.view_as_tabular_enumerated_machine())
        return QStringLiteral("Low-level machine with %1 states and %2 transitions")
            .arg(tabular->state_count())
            .arg(static_cast<qulonglong>(tabular->transition_count()));
    return QString();
}

} // namespace

QStandardItemModel* create_machine_structure_model(std::shared_ptr<ProcessCompiler::Session> const& session,
                                                   boost::intrusive_ptr<Machine> const& machine,
                                                   bool hide_unknown_machines, QObject* parent)
{
    auto* model = new QStandardItemModel(parent);
    // The top machine is never hidden, so this adds exactly one row; the model takes ownership of
    // it.
    for (QStandardItem* item : create_item_for_machine(session, machine, hide_unknown_machines, true))
        model->appendRow(item);
    return model;
}

QList<QStandardItem*> create_item_for_machine(std::shared_ptr<ProcessCompiler::Session> const& session,
                                              boost::intrusive_ptr<Machine> const& machine, bool hide_unknown_machines,
                                              bool root)
{
    std::vector<MachinePtr> const components = machine->component_machines();

    QString name;
    // A name id of 0 means that the session has no name for the machine.
    if (unsigned int const name_id = session->machine_name(machine); name_id != 0) {
        name =
            qpretty_print(PrettyPrinter::detail::ProcessName{name_id}, SessionState(session.get()), false, false, -1);
    } else if (hide_unknown_machines && !root && !components.empty()) {
        // An unnamed intermediate machine: its components take its place.
        QList<QStandardItem*> items;
        // Nested unnamed machines dissolve in the same way, so a chain of them hands up the
        // nearest named machines or leaves.
        for (MachinePtr const& component : components)
            items += create_item_for_machine(session, component, true, false);
        return items;
    } else {
        // Reached by an unnamed top machine, by an unnamed leaf, and by any unnamed machine while
        // hiding is off.
        name = QStringLiteral("Unknown");
    }

    QString description = describe_machine(*machine);
    // Only the top row pays for the second walk over the whole hierarchy.
    if (root) {
        double const fraction = combined_reduction_fraction_of_machine(machine);
        if (fraction < 1.0) {
            QString const compression = QStringLiteral("compression reduced machine to around %1% of the original "
                                                       "machine")
                                            .arg(fraction * 100.0, 0, 'g', 2);
            description = description.isEmpty() ? compression : description + QStringLiteral(" (%1)").arg(compression);
        }
    }

    // Names and descriptions are escaped because the cell is HTML and a name may contain < or &.
    // Passing both texts to one arg call fills the markers in one pass, so a "%2" inside a name is
    // left as it is.
    QString const text = description.isEmpty() ?
                             QStringLiteral("<span class='machine'>%1</span>").arg(name.toHtmlEscaped()) :
                             QStringLiteral("<span class='machine'>%1</span>: <span class='description'>%2</span>")
                                 .arg(name.toHtmlEscaped(), description.toHtmlEscaped());
    auto* item = new QStandardItem(text);
    // The pointer is stored as void* made from a Machine*, so a reader must cast it back to
    // exactly that type.
    item->setData(QVariant::fromValue(static_cast<void*>(machine.get())), machine_structure_machine_role);
    // One component can yield several rows here when it is hidden and its own components move up.
    // Each appended child belongs to the item from then on.
    for (MachinePtr const& component : components)
        for (QStandardItem* child : create_item_for_machine(session, component, hide_unknown_machines, false))
            item->appendRow(child);
    return {item};
}

} // namespace Corvane::GUI
